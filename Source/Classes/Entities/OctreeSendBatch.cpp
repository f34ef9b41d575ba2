/*
 * Collects box and cell changes on the caller's thread and replays them on the render thread
 * through a single command. A cell's record names a Ranges entry, which marks out slices of one
 * flat entry list, so a cell's contents need no lists of their own until they are replayed. Post
 * moves all four lists into a Sent, and the command applies every box before the first cell.
 */
#include "OctreeSendBatch.h"

#include <utility>

#include "../Core/GameEngine.h"
#include "../Rendering/Culling/CullingNode.h"
#include "../Rendering/Render/RenderNode.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"

namespace Orvex::Core
{
	void OctreeSendBatch::Reserve(std::size_t boxes, std::size_t changed)
	{
		bounds.reserve(bounds.size() + boxes);
		cells.reserve(cells.size() + changed);
	}

	void OctreeSendBatch::AddBounds(const std::shared_ptr<Render::RenderNode>& node, const Aabb& box)
	{
		bounds.push_back(Bounds{node, box.min, box.max});
	}

	void OctreeSendBatch::AddCounts(const std::shared_ptr<Render::RenderOctreeNode>& twin, const Render::RenderOctreeNode::Counts& counts)
	{
		cells.push_back(Cell{twin, counts, -1});
	}

	void OctreeSendBatch::AddContents(const std::shared_ptr<Render::RenderOctreeNode>& twin, const Render::RenderOctreeNode::Counts& counts)
	{
		cells.push_back(Cell{twin, counts, int32_t(ranges.size())});
		Ranges& made = ranges.emplace_back();
		made.first = entries.size();
		for (std::size_t& end : made.ends) end = made.first;
	}

	struct OctreeSendBatch::Sent
	{
		std::vector<Bounds> boxes;
		std::vector<Cell> changed;
		std::vector<Ranges> lists;
		std::vector<std::shared_ptr<Render::RenderNode>> listed;

		Sent(std::vector<Bounds>&& b, std::vector<Cell>&& c, std::vector<Ranges>&& r, std::vector<std::shared_ptr<Render::RenderNode>>&& l) noexcept
			: boxes(std::move(b)), changed(std::move(c)), lists(std::move(r)), listed(std::move(l))
		{
		}
		Sent(const Sent&) = default;
		// The declared destructor takes away the implicit move; without this one, handing the
		// lambda on would copy every reference and change its count.
		Sent(Sent&&) noexcept = default;
		~Sent()
		{
			// A Sent that was moved from has empty lists, so its end releases nothing.
			ReleaseAhead(boxes, [](Bounds& box) -> std::shared_ptr<Render::RenderNode>& { return box.node; });
			ReleaseAhead(changed, [](Cell& cell) -> std::shared_ptr<Render::RenderOctreeNode>& { return cell.twin; });
		}
	};

	void OctreeSendBatch::Post()
	{
		std::vector<Bounds> boxes = std::move(bounds);
		std::vector<Cell> changed = std::move(cells);
		std::vector<Ranges> lists = std::move(ranges);
		std::vector<std::shared_ptr<Render::RenderNode>> listed = std::move(entries);
		bounds.clear();
		cells.clear();
		ranges.clear();
		entries.clear();
		if (boxes.empty() && changed.empty()) return;
		GameEngine* engine = FindGameEngine();
		if (engine == nullptr || !engine->renderingmanager) return;
		engine->renderingmanager->AddCommand(Command([sent = Sent(std::move(boxes), std::move(changed), std::move(lists), std::move(listed))]() mutable {
			for (const Bounds& box : sent.boxes) box.node->SetBounds(Aabb(box.min, box.max), 1);
			for (const Cell& cell : sent.changed)
			{
				if (cell.ranges < 0)
				{
					cell.twin->SetCounts(cell.counts);
					continue;
				}
				const Ranges& at = sent.lists[std::size_t(cell.ranges)];
				Render::RenderOctreeNode::Lists made;
				// This runs on across the five ranges, each beginning where the last ended, so the
				// ends must not decrease: first 10 with ends 12, 12, 15, 15, 15 gives lists of 2,
				// 0, 3, 0 and 0.
				std::size_t from = at.first;
				for (int32_t range = 0; range < Render::RenderOctreeNode::VIEWRANGES; ++range)
				{
					made[range].reserve(at.ends[range] - from);
					for (; from < at.ends[range]; ++from)
					{
						// A node without a culling twin is passed over, so a list may end shorter
						// than its reserve.
						if (const std::shared_ptr<Culling::CullingNode>& culled = sent.listed[from]->cullingTwin) made[range].push_back(culled);
					}
				}
				cell.twin->SetContents(cell.counts, std::move(made), {});
			}
		}));
	}
}
