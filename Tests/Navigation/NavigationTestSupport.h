#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Classes/Core/Clock.h"
#include "Classes/Entities/World.h"
#include "Classes/Files/Print.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Physics/Collider.h"
#include "Classes/Physics/NavMesh.h"
#include "Classes/Physics/NavTile.h"
#include "Platform/Dialogs.h"

namespace Orvex::Testing
{
	// The world clock runs a millisecond per reading and never sleeps, so updates do not wait out
	// their frames.
	inline uint64_t NavigationTestMicroseconds()
	{
		static std::atomic<uint64_t> now = 0;
		return now += 1000;
	}

	inline void NavigationTestSleep(uint32_t) {}

	// A world with a level built from boxes: models whose mesh is their box collider's own mesh,
	// so what is drawn and what the navigation gathers agree.
	class NavigationWorldTest : public ::testing::Test
	{
	protected:
		std::shared_ptr<World> world;

		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
			world = CreateWorld();
			world->clock->SetTimeSource(&NavigationTestMicroseconds, &NavigationTestSleep);
		}

		void TearDown() override { world->clock->SetTimeSource(nullptr, nullptr); }

		std::shared_ptr<Model> Box(const Vec3& size, const Vec3& position, const Vec3& rotation = Vec3())
		{
			auto model = CreateModel(world);
			const auto collider = CreateBoxCollider(size);
			model->AddMesh(collider->meshes[0], 0);
			model->SetCollider(collider);
			model->SetRotation(rotation);
			model->SetPosition(position);
			model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
			return model;
		}

		// A 40 x 40 floor with its top at 0, and a 4 x 2 x 4 box standing in its middle, in a
		// mesh of 2 x 2 tiles whose corner is under the box: cell 0.25, radius 0.4, height 2,
		// climb 0.5.
		std::shared_ptr<NavMesh> Level()
		{
			floor = Box(Vec3(40.0f, 1.0f, 40.0f), Vec3(0.0f, -0.5f, 0.0f));
			obstacle = Box(Vec3(4.0f, 2.0f, 4.0f), Vec3(0.0f, 1.0f, 0.0f));
			return CreateNavMesh(world, 40.0f, 20.0f, 40.0f, 2, 2, 0.25f, 0.4f, 2.0f, 0.5f);
		}

		// World updates, at least one, until no tile waits or builds (a minute at most).
		void Settle(const std::shared_ptr<NavMesh>& mesh, int32_t frequency = 60)
		{
			world->Update(frequency, 1, 1, 1);
			for (int n = 0; n < 60000 && (!mesh->dirty.empty() || !mesh->building.empty()); ++n)
			{
				world->Update(frequency, 1, 1, 1);
				if (!mesh->building.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
		}

		std::shared_ptr<Model> floor;
		std::shared_ptr<Model> obstacle;
	};
}
