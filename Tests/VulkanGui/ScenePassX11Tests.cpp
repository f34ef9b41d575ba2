#include "../Render/SceneFixture.h"

#include <chrono>
#include <string>
#include <thread>

#include "../InterfaceGui/WindowShot.h"
#include "TestPaths.h"
#include "VulkanX11.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// The scene fixture's window on the X server: what a frame presents is read back from the
	// server with XGetImage.
	class ScenePassX11Test : public SceneFixture
	{
	protected:
		bool skipped = false;

		void SetUp() override
		{
			if (!VulkanX11::UseXServer())
			{
				skipped = true;
				GTEST_SKIP() << "no X display";
			}
			onXServer = true;
			SceneFixture::SetUp();
		}

		void TearDown() override
		{
			if (!skipped) SceneFixture::TearDown();
		}

		// The window as the server shows it once it matches the reference within 2 per channel, or
		// the last shot. A frame is presented before each look: one presented before the server
		// mapped the window is not kept, and a present may land a little after the queue is idle.
		PaintingTest::Image Shown(const PaintingTest::Image& reference, PaintingTest::Difference& difference)
		{
			PaintingTest::Image shot;
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
			while (std::chrono::steady_clock::now() < deadline)
			{
				PumpEvents();
				DrawFrame();
				shot = InterfaceGuiTest::WindowShot(window);
				difference = PaintingTest::Compare(shot, reference, 2);
				if (difference.over == 0) break;
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			}
			return shot;
		}

		static void PumpEvents()
		{
			while (PeekEvent()) WaitEvent();
		}
	};
}

// The golden scene (a camera clearing to a blue-grey, one unlit cube five units ahead) presented
// into a mapped window: the server shows the same image the frame read back from the device does.
TEST_F(ScenePassX11Test, TheWindowShowsTheReferenceImageOfTheUnlitCube)
{
	const iVec2 client = window->ClientSize();
	ASSERT_EQ(client, iVec2(WIDTH, HEIGHT));
	auto camera = Camera(Vec4(0.2f, 0.3f, 0.4f, 1.0f));
	AddCube(camera, Vec3(0.0f, 0.0f, 5.0f));
	PaintingTest::Image reference;
	const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/Render/unlit-cube.png";
	ASSERT_TRUE(PaintingTest::LoadPng(golden, reference)) << golden;
	PaintingTest::Difference difference;
	const PaintingTest::Image shot = Shown(reference, difference);
	const std::string actual = OrvexTest::BinaryDir() + "/unlit-cube-window.png";
	InterfaceGuiTest::SavePng(shot, actual);
	EXPECT_EQ(difference.over, 0u) << "largest difference " << difference.largest << ", see " << actual;
	EXPECT_EQ(shot.At(2, 2), 0xff334c66u) << "the clear colour in the corner";
	EXPECT_EQ(shot.At(WIDTH / 2, HEIGHT / 2), 0xffff8040u) << "the cube in the middle";
}
