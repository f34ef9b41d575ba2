#include "SceneFixture.h"

#include <Classes/Assets/Texture.h>
#include <Classes/Pixmap/Pixmap.h>

#include "GoldenFrame.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	using DescriptorFrameTest = SceneFixture;

	// Pixels with a channel neither off nor full: where texels were mixed.
	int DescriptorFrameMixed(const std::vector<uint8_t>& frame)
	{
		int mixed = 0;
		for (size_t at = 0; at + 3 < frame.size(); at += 4)
		{
			for (size_t channel = 0; channel < 3; ++channel)
			{
				if (frame[at + channel] > 30 && frame[at + channel] < 225)
				{
					++mixed;
					break;
				}
			}
		}
		return mixed;
	}
}

// The global descriptor set holds each texture's sampler: a filter changed between two frames is
// in the next one, though nothing else about the texture changed.
TEST_F(DescriptorFrameTest, ASamplerChangeShowsInTheNextFrame)
{
	// Red, green, blue and white texels, magnified over the cube's face ahead.
	auto pixmap = CreatePixmap(2, 2, TEXTURE_RGBA);
	const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
	for (int i = 0; i < 4; ++i) pixmap->WritePixel(i % 2, i / 2, texels[i]);
	auto texture = CreateTexture(TEXTURE_2D, 2, 2, TEXTURE_RGBA, {pixmap}, 1, 0, 0);
	ASSERT_TRUE(texture);
	auto camera = Camera(Vec4(0.0f, 0.0f, 0.0f, 1.0f));
	AddCube(camera, Vec3(0.0f, 0.0f, 1.5f));
	material->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
	material->SetTexture(texture, 0);
	manager->Submit();
	// The texels reach the device with this frame; the next one draws them.
	DrawFrame();
	// Nearest filtering shows whole texels.
	EXPECT_LT(DescriptorFrameMixed(FrameImage(DrawFrame())), 100);

	texture->SetFilter(1);
	manager->Submit();
	const auto smooth = FrameImage(DrawFrame());
	GoldenFrame::ExpectMatches(GoldenFrame::Image(smooth, WIDTH, HEIGHT), "sampler-linear");
	// Linear filtering mixes them across the face.
	EXPECT_GT(DescriptorFrameMixed(smooth), 5000);
}
