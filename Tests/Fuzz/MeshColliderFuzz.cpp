// libFuzzer target: a mesh collider reading arbitrary bytes must accept or decline without
// crashing, reading out of bounds, recursing without end or allocating more than the bytes
// justify; a declined stream leaves the tree it had, and whatever it accepts answers picks.
#include <cstddef>
#include <cstdint>

#include "Classes/Core/PickInfo.h"
#include "Classes/Models/Vertex.h"
#include "Classes/Physics/MeshCollider.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	FuzzSupport::DropRenderCommands();
	FuzzSupport::Quiet();
	auto collider = std::make_shared<MeshCollider>();
	std::vector<Vertex> corners(3);
	corners[1].position = Vec3(1, 0, 0);
	corners[2].position = Vec3(0, 0, 1);
	collider->Build(corners, {0, 2, 1}, 3);
	const bool loaded = collider->Load(FuzzSupport::StreamOf(data, size), (size & 1) != 0);
	PickInfo pick;
	const bool hit = collider->Pick(Vec3(0.2f, 1, 0.2f), Vec3(0.2f, -1, 0.2f), 0.1f, true, pick);
	// A stream it declined leaves the triangle it was built with.
	if (!loaded && !hit) __builtin_trap();
	FuzzSupport::EndRun();
	return 0;
}
