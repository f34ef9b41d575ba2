// An outside project: only the umbrella header, a class or function from each subsystem.
#include <Orvex.h>

#include <cmath>
#include <cstdio>
#include <type_traits>

// What games include must stay cheap: none of the engine's heavy dependencies comes with it.
#if defined(LUA_VERSION) || defined(LUA_VERSION_NUM)
#error "<Orvex.h> brings in the Lua headers"
#endif
#if defined(VK_HEADER_VERSION) || defined(VULKAN_CORE_H_)
#error "<Orvex.h> brings in the Vulkan headers"
#endif
#if defined(X_PROTOCOL) || defined(_X11_XLIB_H_)
#error "<Orvex.h> brings in the X11 headers"
#endif
#if defined(INCLUDE_NLOHMANN_JSON_HPP_)
#error "<Orvex.h> brings in nlohmann/json.hpp (json_fwd.hpp is enough)"
#endif

using namespace Orvex;

// The assertions are settled at compile time; main then goes through the subsystems in turn. A
// failed Check prints its label and adds to one shared counter instead of stopping, so a single
// run can report several failures, and the counter decides the last line and the exit code. Since
// Check returns after a failure, pointers such as the pixmap and the window are tested again
// before use.
static_assert(std::is_base_of_v<Core::ThreadManager, Render::RenderingThreadManager>);
static_assert(std::is_base_of_v<Core::ThreadManager, Culling::CullingThreadManager>);
static_assert(std::is_base_of_v<Core::ThreadManager, Physics::PhysicsThreadManager>);

namespace
{
	int failures = 0;

	void Check(bool ok, const char* what)
	{
		if (ok) return;
		std::printf("consumer: failed: %s\n", what);
		++failures;
	}

	// The tolerance is absolute, which suits the values near 0 and 1 compared here; a NaN compares
	// false and so counts as a failure.
	bool Near(float a, float b)
	{
		return std::fabs(a - b) < 1e-4f;
	}
}

int main(int argc, char** argv)
{
	// Core
	auto text = std::make_shared<String>("abc");
	String number = String(42);
	std::printf("consumer: %s %s\n", text->c_str(), number.c_str());
	// This compares pointers: the cast must yield the same object, not an equal copy.
	Check(text->CastTo<String>() == text, "Object::CastTo");

	// Math: a turn of 90 degrees about y carries +x to -z, and the inverse brings it back.
	const Quat turn(90.0f, Vec3(0, 1, 0));
	const Mat4 placed(Vec3(1, 2, 3), turn, Vec3(1, 1, 1));
	// The turn makes (1, 0, 0) into (0, 0, -1), and the position then moves it to (1, 2, 2).
	const Vec3 moved = placed * Vec3(1, 0, 0);
	const Vec3 back = placed.Inverse() * moved;
	Check(Near(back.x, 1) && Near(back.y, 0) && Near(back.z, 0), "Mat4, Quat");
	const Aabb box(Vec3(-1, -1, -1), Vec3(1, 1, 1));
	Check(box.IntersectsPoint(Vec3(0.5f, 0, 0)) && !box.IntersectsPoint(Vec3(2, 0, 0)), "Aabb");
	const auto hull = CreateBoxHull(2, 2, 2);
	Check(hull && hull->ContainsPoint(Vec3(0, 0, 0)) && !hull->ContainsPoint(Vec3(3, 0, 0)), "ConvexHull");

	// Files
	const char bytes[] = "Orvex";
	// Length 5 leaves out the array's closing zero; with it, six bytes would encode to "T3J2ZXgA",
	// without padding.
	Check(Base64Encode(bytes, 5) == "T3J2ZXg=" && Base64Decode("T3J2ZXg=") == "Orvex", "Base64Encode");
	if (argc > 1)
	{
		const auto package = LoadPackage(WString(argv[1]));
		Check(package && package->FileType(WString("hello.txt")) == 1, "LoadPackage");
	}

	// Pixmap
	const auto pixmap = CreatePixmap(4, 4);
	Check(pixmap != nullptr, "CreatePixmap");
	if (pixmap)
	{
		// The four bytes differ, so channels swapped on only one side would show.
		pixmap->WritePixel(1, 2, 0xff336699u);
		Check(pixmap->ReadPixel(1, 2) == 0xff336699u, "Pixmap pixels");
	}

	// Window and GUI
	const auto window = CreateWindow(WString("consumer"), 0, 0, 320, 200, std::shared_ptr<Display>(), WINDOW_TITLEBAR);
	Check(window != nullptr, "CreateWindow");
	if (window)
	{
		const auto ui = CreateInterface(window);
		const std::shared_ptr<Widget> panel = CreatePanel(10, 10, 100, 50, ui->root);
		panel->SetText(WString("hello"));
		Check(panel->GetParent() == ui->root && panel->GetSize() == iVec2(100, 50) && panel->GetText() == WString("hello"), "Widget");
	}

	// Assets, models, entities, scene objects
	Check(CreateMaterial() != nullptr, "CreateMaterial");
	const auto entity = std::make_shared<Pivot>();
	Check(!entity->GetUuid().empty(), "Entity");
	std::vector<Vertex> corners(3);
	corners[1].position = Vec3(1, 0, 0);
	corners[2].position = Vec3(0, 1, 0);
	// Two indices cannot form a triangle, so the second call must return null.
	Check(CreateMesh(3, corners, {0, 1, 2}) != nullptr && CreateMesh(3, corners, {0, 1}) == nullptr, "CreateMesh");

	// Scripting
	Check(RunScriptText("consumer = 1 + 1"), "RunScriptText");

	std::printf("consumer: %s\n", failures ? "failed" : "ok");
	// Any count becomes 1, as POSIX keeps only eight bits of the status and 256 would read as
	// success.
	return failures ? 1 : 0;
}
