#include <gtest/gtest.h>

#include <memory>

#include <Classes/Rendering/Render/RenderSkeleton.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

using namespace Orvex;

namespace
{
	// Looks at the skeleton when the batch's commands have all ended, before the batch closes.
	class RenderSkeletonManager : public Render::RenderingThreadManager
	{
	public:
		std::weak_ptr<Render::RenderSkeleton> watched;
		bool aliveatclose = false;

		void AfterCommands() override
		{
			aliveatclose = !watched.expired();
			Render::RenderingThreadManager::AfterCommands();
		}
	};
}

TEST(RenderSkeletonTest, DroppedRightAfterSetIndexLivesUntilItsBatchEnds)
{
	auto manager = std::make_shared<RenderSkeletonManager>();
	manager->singlethreaded = true;
	auto skeleton = std::make_shared<Render::RenderSkeleton>(manager);
	EXPECT_EQ(skeleton->index, -1);
	manager->watched = skeleton;
	manager->AddCommand([skeleton] { skeleton->SetIndex(7); });
	skeleton.reset();
	manager->Submit();
	// The command and its reference are gone before the batch closes; the skeleton was still there.
	EXPECT_TRUE(manager->aliveatclose);
	EXPECT_TRUE(manager->watched.expired());
	manager->Finish();
}
