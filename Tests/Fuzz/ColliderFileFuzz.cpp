// libFuzzer target: a collider reading arbitrary bytes as a ".phy" file (binary or JSON) must accept
// or decline without crashing, reading out of bounds or allocating more than the bytes justify; a
// declined stream leaves the shape it had.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "Classes/Physics/Collider.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	FuzzSupport::DropRenderCommands();
	FuzzSupport::Quiet();
	const auto collider = CreateBoxCollider(1, 2, 3);
	const auto shape = collider->physicsShape;
	const bool loaded = collider->Load(FuzzSupport::StreamOf(data, size), 0);
	if (!loaded && (collider->physicsShape != shape || collider->kind != COLLIDER_BOX)) __builtin_trap();
	// Whatever it accepted can be written out again.
	nlohmann::json written;
	collider->WriteJson(written, nullptr, 0);
	FuzzSupport::EndRun();
	return 0;
}
