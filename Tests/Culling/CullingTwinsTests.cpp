/*
 * Checks the small state holders of the culling side on their own: a material's flags and pipeline
 * settings, a surface's link to its material, and a buffer's size. Each test builds fresh objects,
 * reads the starting values and then goes through the setters, so a changed default shows up apart
 * from a broken setter.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Classes/Rendering/Culling/CullingBuffer.h"
#include "Classes/Rendering/Culling/CullingContext.h"
#include "Classes/Rendering/Culling/CullingMaterial.h"
#include "Classes/Rendering/Culling/CullingSurface.h"

using namespace Orvex;

namespace
{
	TEST(CullingMaterialTest, StartsBatchedWithShadowsAndCopiesSettings)
	{
		auto material = std::make_shared<Culling::CullingMaterial>();
		EXPECT_FALSE(material->depthSorted);
		EXPECT_TRUE(material->castShadows);
		EXPECT_EQ(material->settings.primitiveType, 3);

		Render::RenderPipelineSettings settings;
		settings.transparent = true;
		settings.sortGroup = 4;
		material->SetPipelineSettings(settings);
		settings.sortGroup = 9; // the material keeps its own copy
		EXPECT_TRUE(material->settings.transparent);
		EXPECT_EQ(material->settings.sortGroup, 4);

		material->SetShadows(false);
		material->SetDepthSorted(true);
		EXPECT_FALSE(material->castShadows);
		EXPECT_TRUE(material->depthSorted);
	}

	TEST(CullingSurfaceTest, StartsUnreadyWithoutMaterial)
	{
		auto surface = std::make_shared<Culling::CullingSurface>();
		EXPECT_FALSE(surface->ready);
		EXPECT_FALSE(surface->keyFlag);
		EXPECT_EQ(surface->material, nullptr);
		auto material = std::make_shared<Culling::CullingMaterial>();
		surface->SetMaterial(material);
		EXPECT_EQ(surface->material, material);
		// Null is accepted and clears the link, which takes the surface back to the state it was
		// made in.
		surface->SetMaterial(nullptr);
		EXPECT_EQ(surface->material, nullptr);
	}

	TEST(CullingBufferTest, ContextSizesLikeABufferAndZeroIsKept)
	{
		// Both are held through the buffer type, so the context has to give the same sizes when
		// reached through its base.
		std::shared_ptr<Culling::CullingBuffer> buffers[] = {std::make_shared<Culling::CullingBuffer>(),
			std::make_shared<Culling::CullingContext>()};
		for (const auto& buffer : buffers)
		{
			EXPECT_EQ(buffer->width, 0);
			EXPECT_EQ(buffer->height, 0);
			buffer->SetSize(1920, 1080);
			EXPECT_EQ(buffer->width, 1920);
			EXPECT_EQ(buffer->height, 1080);
			// A zero width is stored as given, neither refused nor raised, and the height that
			// comes with it still takes effect.
			buffer->SetSize(0, 480);
			EXPECT_EQ(buffer->width, 0);
			EXPECT_EQ(buffer->height, 480);
		}
	}
}
