#include "RenderFrameFixture.h"

#include <Classes/Entities/Pivot.h>
#include <Classes/Entities/World.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// A render node that counts the transforms it is given.
	class WorldFrameCountingNode : public RenderNode
	{
	public:
		int transforms = 0;

		void SetMatrix(const Mat4& m, const Vec3& p, const Quat& q, const Vec3& s, const Vec4& c, const Vec3& extra, const Vec3& unused) override
		{
			++transforms;
			RenderNode::SetMatrix(m, p, q, s, c, extra, unused);
		}
	};

	class WorldFrameTest : public RenderFrameFixture
	{
	};

	// A world's pivots moved several times a frame hand one transform per frame to the render
	// thread, which draws them on lavapipe without a validation error.
	TEST_F(WorldFrameTest, MovedPivotsReachTheirRenderNodesOncePerFrame)
	{
		constexpr int PIVOTS = 1000;
		const auto scene = CreateWorld();
		scene->renderWorld->SetTimeSource(&FakeMicroseconds);
		scene->renderWorld->createdTime = scene->renderWorld->now = double(microseconds) * 0.001;
		scene->renderWorld->createdMilliseconds = scene->renderWorld->nowMilliseconds = microseconds / 1000;
		std::vector<std::shared_ptr<Pivot>> pivots;
		std::vector<std::shared_ptr<WorldFrameCountingNode>> nodes;
		for (int i = 0; i < PIVOTS; ++i)
		{
			auto pivot = CreatePivot(scene);
			// A counting node in place of the plain one, given to the world the same way.
			auto node = std::make_shared<WorldFrameCountingNode>();
			pivot->renderNode = node;
			manager->AddCommand([node, twin = scene->renderWorld] { node->SetWorld(twin); });
			pivots.push_back(pivot);
			nodes.push_back(node);
		}
		for (int frame = 1; frame <= 3; ++frame)
		{
			for (int i = 0; i < PIVOTS; ++i)
			{
				pivots[i]->SetPosition(float(i), float(frame), 0.0f);
				pivots[i]->Move(0.0f, 0.5f, 0.0f);
			}
			EXPECT_EQ(scene->transformDirty.size(), std::size_t(PIVOTS));
			scene->ClearFrameReferences();
			scene->FlushOctree();
			scene->UpdateMovedEntities();
			scene->FlushTransforms();
			EXPECT_TRUE(scene->transformDirty.empty());
			microseconds += 16'667;
			Render(scene->renderWorld, context, uint64_t(frame));
			scene->ProcessRenderResults();
			for (int i = 0; i < PIVOTS; ++i)
			{
				// SetWorld gave each node its first transform.
				ASSERT_EQ(nodes[i]->transforms, frame + 1) << i;
				ASSERT_EQ(nodes[i]->matrix.GetPosition(), Vec3(float(i), float(frame) + 0.5f, 0.0f)) << i;
			}
		}
		// The roots were filed where they ended up.
		const auto found = scene->GetEntitiesInArea(Aabb(-0.5f, 3.0f, -0.5f, 0.5f, 4.0f, 0.5f));
		EXPECT_EQ(found, (std::vector<std::shared_ptr<Entity>>{pivots[0]}));
		pivots.clear();
		// The world's twins and octree go before the device does.
		scene->FlushOctree();
		manager->Submit();
		culling->Submit();
	}
}
