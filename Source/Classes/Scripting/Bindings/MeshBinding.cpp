#include <lua.hpp>

#include <algorithm>

#include "../../Assets/Material.h"
#include "../../Models/Lod.h"
#include "../../Models/Mesh.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex
{
	namespace
	{
		// The bone indices as four numbers; a table, so an index past 4 reads nil.
		std::vector<int32_t> MeshBindingGetBoneIndices(const Vertex& vertex)
		{
			return {vertex.boneindices[0], vertex.boneindices[1], vertex.boneindices[2], vertex.boneindices[3]};
		}

		// Up to four numbers, each held to a byte.
		void MeshBindingSetBoneIndices(Vertex& vertex, const std::vector<int32_t>& values)
		{
			for (std::size_t n = 0; n < 4 && n < values.size(); ++n) vertex.boneindices[n] = uint8_t(std::clamp(values[n], 0, 255));
		}

		bool MeshBindingVertexLess(const Vertex& a, const Vertex& b)
		{
			return a < b;
		}

		Script::Results MeshBindingVertexDebug(lua_State* L, const Vertex& vertex)
		{
			lua_createtable(L, 0, 8);
			Script::PushValue(L, vertex.position);
			lua_setfield(L, -2, "position");
			Script::PushValue(L, vertex.normal);
			lua_setfield(L, -2, "normal");
			Script::PushValue(L, vertex.texcoords);
			lua_setfield(L, -2, "texcoords");
			lua_pushnumber(L, vertex.displacement);
			lua_setfield(L, -2, "displacement");
			Script::PushValue(L, vertex.boneweights);
			lua_setfield(L, -2, "boneweights");
			Script::PushValue(L, vertex.tangent);
			lua_setfield(L, -2, "tangent");
			Script::PushValue(L, vertex.bitangent);
			lua_setfield(L, -2, "bitangent");
			Script::Converter<std::vector<int32_t>>::Push(L, MeshBindingGetBoneIndices(vertex));
			lua_setfield(L, -2, "boneindices");
			return {1};
		}

		uint32_t MeshBindingAddLine(Mesh& mesh, uint32_t a, uint32_t b, int32_t attributes)
		{
			return mesh.AddPrimitive(a, b, attributes);
		}

		uint32_t MeshBindingAddTriangle(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c, int32_t attributes)
		{
			return mesh.AddPrimitive(a, b, c, attributes);
		}

		uint32_t MeshBindingAddQuad(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c, uint32_t d, int32_t attributes)
		{
			return mesh.AddPrimitive(a, b, c, d, attributes);
		}

		void MeshBindingFinalize(Mesh& mesh)
		{
			mesh.Finalize();
		}

		void MeshBindingUpdateBounds(Mesh& mesh)
		{
			mesh.UpdateBounds();
		}

		bool MeshBindingUpdateTangents(Mesh& mesh)
		{
			return mesh.UpdateTangents();
		}

		void MeshBindingSetMaterial(Mesh& mesh, std::shared_ptr<Material> material)
		{
			mesh.SetMaterial(std::move(material));
		}

		// The object's table plus the mesh's arrays, bounds and material.
		Script::Results MeshBindingDebug(lua_State* L, const Mesh& mesh)
		{
			mesh.debug(L);
			Script::Converter<std::vector<Vertex>>::Push(L, mesh.vertices);
			lua_setfield(L, -2, "vertices");
			Script::Converter<std::vector<uint32_t>>::Push(L, mesh.indices);
			lua_setfield(L, -2, "indices");
			Script::PushValue(L, mesh.bounds);
			lua_setfield(L, -2, "bounds");
			if (mesh.material)
				Script::PushShared(L, mesh.material);
			else
				lua_pushnil(L);
			lua_setfield(L, -2, "material");
			return {1};
		}

		Script::Results MeshBindingLodDebug(lua_State* L, const Lod& lod)
		{
			lod.debug(L);
			Script::Converter<std::vector<std::shared_ptr<Mesh>>>::Push(L, lod.meshes);
			lua_setfield(L, -2, "meshes");
			return {1};
		}
	}

	namespace Script
	{
		void BindVertex(lua_State* L)
		{
			Usertype<Vertex> type(L, "VertexClass");
			type.Constructors<Vertex()>();
			type.Field<&Vertex::position>("position");
			type.Field<&Vertex::normal>("normal");
			type.Field<&Vertex::texcoords>("texcoords");
			type.Field<&Vertex::tangent>("tangent");
			type.Field<&Vertex::bitangent>("bitangent");
			type.Field<&Vertex::boneweights>("boneweights");
			type.Field<&Vertex::displacement>("displacement");
			type.Property<&MeshBindingGetBoneIndices, &MeshBindingSetBoneIndices>("boneindices");
			type.Property<&MeshBindingVertexDebug>("debug");
			type.Meta<&MeshBindingVertexLess>("__lt");
		}
	}

	void Mesh::BindClass(lua_State* L)
	{
		Script::Usertype<Mesh> type(L, "MeshClass");
		type.Base<Object>();
		type.Constructors<Mesh()>();
		type.Method<&MeshBindingDebug>("debug");
		type.Method<&MeshBindingFinalize>("Finalize");
		type.Method<&MeshBindingUpdateBounds>("UpdateBounds");
		type.Method<&MeshBindingUpdateTangents>("UpdateTangents");
		type.Method<&MeshBindingAddLine, &MeshBindingAddTriangle, &MeshBindingAddQuad>("AddPrimitive");
		type.Method<&MeshBindingSetMaterial>("SetMaterial");
	}

	void Lod::BindClass(lua_State* L)
	{
		Script::Usertype<Lod> lod(L, "LodClass");
		lod.Base<Object>();
		lod.Constructors<Lod()>();
		lod.Field<&Lod::meshes>("meshes");
		lod.Method<&MeshBindingLodDebug>("debug");
	}
}
