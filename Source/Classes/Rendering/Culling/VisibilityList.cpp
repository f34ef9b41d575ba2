/*
 * Gathers the results of all camera lists into shared flat arrays. Reset empties the lists and
 * drops them; Finalize has each list append its draws.
 */
#include "VisibilityList.h"

#include "../Render/RenderCamera.h"
#include "CameraVisibilityList.h"
#include "CullingBuffer.h"

namespace Orvex::Culling
{
	VisibilityList::VisibilityList()
	{
		classname = "VisibilityList";
		usedIds = std::make_shared<std::set<uint16_t>>();
	}

	VisibilityList::~VisibilityList() = default;

	void VisibilityList::Reset()
	{
		stats.Clear();
		drawData.clear();
		cellTables.clear();
		gridData.clear();
		drawCommands.clear();
		for (auto& entry : cameraLists) entry.second->Reset();
		cameraLists.clear();
	}

	void VisibilityList::Finalize()
	{
		// Emptied first, so a second Finalize does not append the same draws twice.
		drawData.clear();
		gridData.clear();
		drawCommands.clear();
		// A new set, so holders of the old pointer keep their ids.
		usedIds = std::make_shared<std::set<uint16_t>>();
		for (auto& [camera, list] : cameraLists)
		{
			list->cullEnabled = cullEnabled;
			list->Build(camera, CastTo<VisibilityList>());
			usedIds->insert(list->usedIds.begin(), list->usedIds.end());
		}
		// Eight-byte multiples, as the upload copies whole words.
		while (drawData.size() % 4 != 0) drawData.push_back(0);
	}
}
