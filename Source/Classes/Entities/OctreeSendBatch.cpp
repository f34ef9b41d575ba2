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
		engine->renderingmanager->AddCommand(
			Command([boxes = std::move(boxes), changed = std::move(changed), lists = std::move(lists), listed = std::move(listed)]() mutable {
				for (const Bounds& box : boxes) box.node->SetBounds(Aabb(box.min, box.max), 1);
				for (const Cell& cell : changed)
				{
					if (cell.ranges < 0)
					{
						cell.twin->SetCounts(cell.counts);
						continue;
					}
					const Ranges& at = lists[std::size_t(cell.ranges)];
					Render::RenderOctreeNode::Lists made;
					std::size_t from = at.first;
					for (int32_t range = 0; range < Render::RenderOctreeNode::VIEWRANGES; ++range)
					{
						made[range].reserve(at.ends[range] - from);
						for (; from < at.ends[range]; ++from)
						{
							if (const std::shared_ptr<Culling::CullingNode>& culled = listed[from]->cullingTwin) made[range].push_back(culled);
						}
					}
					cell.twin->SetContents(cell.counts, std::move(made), {});
				}
			}));
	}
}
