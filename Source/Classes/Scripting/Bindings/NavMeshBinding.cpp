#include <lua.hpp>

#include "../../Entities/World.h"
#include "../../Physics/NavMesh.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		void NavMeshBindingBuild(NavMesh& mesh)
		{
			mesh.Build(12.0f);
		}

		std::vector<Vec3> NavMeshBindingPlotPath(NavMesh& mesh, const Vec3& start, const Vec3& end)
		{
			return mesh.PlotPath(start, end);
		}

		Vec3 NavMeshBindingRandomPoint(NavMesh& mesh)
		{
			return mesh.RandomPoint();
		}

		bool NavMeshBindingIntersects1(NavMesh& mesh, const Vec3& point)
		{
			return mesh.IntersectsPoint(point, 0.0f, 0.35f);
		}

		bool NavMeshBindingIntersects2(NavMesh& mesh, const Vec3& point, float horizontal)
		{
			return mesh.IntersectsPoint(point, horizontal, 0.35f);
		}

		bool NavMeshBindingIntersects3(NavMesh& mesh, const Vec3& point, float horizontal, float vertical)
		{
			return mesh.IntersectsPoint(point, horizontal, vertical);
		}

		std::shared_ptr<NavMesh> NavMeshBindingCreate(std::shared_ptr<World> world, float width, float height, float depth, int32_t tilesx, int32_t tilesz,
			float cellsize, float agentradius, float agentheight, float maxclimb)
		{
			return CreateNavMesh(world, width, height, depth, tilesx, tilesz, cellsize, agentradius, agentheight, maxclimb);
		}
	}

	void NavMesh::BindClass(lua_State* L)
	{
		Script::Usertype<NavMesh> type(L, "NavMeshClass");
		type.Base<Object>();
		// A bare mesh has no tiles and answers every query as an empty one.
		type.Constructors<NavMesh()>();
		type.Method<&NavMeshBindingBuild>("Build");
		type.Method<&NavMeshBindingPlotPath>("PlotPath");
		type.Method<&NavMeshBindingRandomPoint>("RandomPoint");
		type.Method<&NavMeshBindingIntersects1, &NavMeshBindingIntersects2, &NavMeshBindingIntersects3>("IntersectsPoint");
		Script::SetFunction<&NavMeshBindingCreate>(L, "CreateNavMesh");
	}
}
