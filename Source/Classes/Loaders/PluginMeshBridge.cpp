#include <cstring>
#include <vector>

#include "../Models/Mesh.h"
#include "Plugin.h"
#include "PluginSDK/PluginInterface.h"

namespace Orvex
{
	namespace
	{
		// The plug-in's answer, read before its context is freed. Whole when the counts are not
		// negative, arrays stand behind them, the indices make whole polygons and each names one
		// of the answer's vertices.
		bool PluginMeshBridgeTake(const void* vertices, int vertexcount, const uint32_t* indices, int indexcount, int32_t polygonsize,
			std::vector<Vertex>& outvertices, std::vector<uint32_t>& outindices)
		{
			if (vertexcount < 0 || indexcount < 0 || indexcount % polygonsize != 0) return false;
			if ((vertexcount > 0 && vertices == nullptr) || (indexcount > 0 && indices == nullptr)) return false;
			for (int n = 0; n < indexcount; ++n)
			{
				if (indices[n] >= uint32_t(vertexcount)) return false;
			}
			outvertices.resize(std::size_t(vertexcount));
			if (vertexcount > 0) std::memcpy(static_cast<void*>(outvertices.data()), vertices, std::size_t(vertexcount) * sizeof(Vertex));
			outindices.assign(indices, indices + indexcount);
			return true;
		}
	}

	bool Plugin::FilterMesh(const String& filter, std::shared_ptr<Mesh> mesh)
	{
		const auto entry = reinterpret_cast<PluginSDK::FilterMeshFunction>(GetEntry("FilterMesh"));
		if (entry == nullptr || !mesh) return false;
		// The plug-in works on copies, so an answer refused leaves the mesh as it was even when the
		// plug-in wrote into the arrays it was given. A copy holds at least one element, so the
		// plug-in never sees a null array.
		std::vector<Vertex> vertices = mesh->vertices;
		std::vector<uint32_t> indices = mesh->indices;
		const int vertexcapacity = int(vertices.size()), indexcapacity = int(indices.size());
		vertices.reserve(1);
		indices.reserve(1);
		void* vertexdata = vertices.data();
		uint32_t* indexdata = indices.data();
		int vertexcount = vertexcapacity, indexcount = indexcapacity;
		std::vector<Vertex> newvertices;
		std::vector<uint32_t> newindices;
		bool taken = false;
		{
			Core::PluginCall call(*this);
			const int answer = entry(call.Context(), filter.c_str(), nullptr, &vertexdata, &vertexcount, &indexdata, &indexcount, mesh->polygonvertices);
			// An array handed back in place cannot have grown.
			const bool fits = (vertexdata != vertices.data() || vertexcount <= vertexcapacity) && (indexdata != indices.data() || indexcount <= indexcapacity);
			taken = answer == 1 && fits && PluginMeshBridgeTake(vertexdata, vertexcount, indexdata, indexcount, mesh->polygonvertices, newvertices, newindices);
		}
		if (!taken) return false;
		mesh->vertices = std::move(newvertices);
		mesh->indices = std::move(newindices);
		mesh->ClearCollider();
		mesh->UpdateBounds();
		mesh->Finalize();
		return true;
	}
}
