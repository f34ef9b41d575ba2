#include "SceneFixture.h"

#include <string>

#include "GoldenFrame.h"

using namespace Orvex;
using namespace Orvex::Render;

// The scene vertex stages take each drawn instance's record from the frame's instance stream,
// which the render context fills from the instance buffer before the frame is submitted.
namespace
{
	const Vec4 InstanceStreamBackground(0.2f, 0.3f, 0.4f, 1.0f);
	const PaintingTest::Px InstanceStreamCube{255, 128, 64, 255};

	PaintingTest::Px InstanceStreamPixel(const std::vector<uint8_t>& rgba, int x, int y)
	{
		const size_t i = (size_t(y) * SceneFixture::WIDTH + size_t(x)) * 4;
		return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
	}

	size_t InstanceStreamCubePixels(const std::vector<uint8_t>& rgba)
	{
		size_t count = 0;
		for (int y = 0; y < SceneFixture::HEIGHT; ++y)
		{
			for (int x = 0; x < SceneFixture::WIDTH; ++x) count += InstanceStreamPixel(rgba, x, y) == InstanceStreamCube ? 1 : 0;
		}
		return count;
	}

	class InstanceStreamTest : public SceneFixture, public testing::WithParamInterface<bool>
	{
	protected:
		void SetUp() override
		{
			fallback = GetParam();
			SceneFixture::SetUp();
		}

		// Submits and presents the next frame as it was recorded (no new list) and waits for it.
		uint32_t DrawRecordedFrame()
		{
			const uint32_t frame = uint32_t(context->frameindex);
			EXPECT_TRUE(context->SubmitFrame(false));
			context->Present();
			Device().WaitIdle();
			return frame;
		}
	};
}

// A node that moves after its list was drawn, with the frames' recordings kept, is drawn where it
// now is in both frames in flight: its new record reaches each frame's stream.
TEST_P(InstanceStreamTest, ANodeMovedUnderAKeptRecordingIsDrawnWhereItNowIs)
{
	auto camera = Camera(InstanceStreamBackground);
	AddCube(camera, Vec3(0.0f, 0.0f, 5.0f));
	for (uint32_t n = 0; n < RenderContext::FRAMES; ++n)
	{
		const auto frame = FrameImage(DrawFrame());
		ASSERT_EQ(InstanceStreamPixel(frame, WIDTH / 2, HEIGHT / 2), InstanceStreamCube);
	}
	ASSERT_EQ(InstanceStreamPixel(FrameImage(DrawRecordedFrame()), WIDTH / 2, HEIGHT / 2), InstanceStreamCube);

	auto node = std::static_pointer_cast<RenderNode>(held.back());
	Move(*node, Vec3(1.5f, 0.0f, 5.0f));
	node->Interpolate(1.0f);
	world->FlushDirtyNodes();
	for (uint32_t n = 0; n < RenderContext::FRAMES; ++n)
	{
		const auto frame = FrameImage(DrawRecordedFrame());
		EXPECT_EQ(InstanceStreamPixel(frame, WIDTH / 2, HEIGHT / 2), (PaintingTest::Px{51, 76, 102, 255})) << "frame " << n;
		EXPECT_GT(InstanceStreamCubePixels(frame), size_t(300)) << "frame " << n << ": the cube, right of the middle";
		// For a look.
		GoldenFrame::SavePng(GoldenFrame::Image(frame, WIDTH, HEIGHT), OrvexTest::BinaryDir() + "/instance-stream-moved-" + std::to_string(n) + ".png");
	}
}

// More instances than a frame's first stream holds: the stream grows and the frame is recorded
// again with it, so the last of them (past the first stream's end) still gets its own record.
TEST_P(InstanceStreamTest, InstancesPastTheFirstStreamsEndGetTheirOwnRecords)
{
	auto camera = Camera(InstanceStreamBackground);
	const uint64_t first = RenderContext::INSTANCESTREAMBYTES / GPUDevice::INSTANCESTREAMSTRIDE;
	// Behind the camera, where they draw nothing; the last in front of it.
	for (uint64_t n = 0; n < first + 200; ++n) AddCube(camera, Vec3(float(n % 40) - 20.0f, float(n / 40) * 0.1f, -5.0f));
	AddCube(camera, Vec3(0.0f, 0.0f, 5.0f));
	const uint32_t drawn = DrawFrame();
	const auto frame = FrameImage(drawn);
	EXPECT_EQ(InstanceStreamPixel(frame, WIDTH / 2, HEIGHT / 2), InstanceStreamCube);
	EXPECT_GT(InstanceStreamCubePixels(frame), size_t(300));
	GoldenFrame::SavePng(GoldenFrame::Image(frame, WIDTH, HEIGHT), OrvexTest::BinaryDir() + "/instance-stream-grown.png");
	EXPECT_GE(context->instancestreams[drawn]->GetSize(), (first + 201) * GPUDevice::INSTANCESTREAMSTRIDE);
}

INSTANTIATE_TEST_SUITE_P(Paths, InstanceStreamTest, testing::Values(false, true), [](const testing::TestParamInfo<bool>& info) { return info.param ? std::string("Fallback") : std::string("Full"); });
