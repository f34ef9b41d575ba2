#include "Mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <meshoptimizer.h>

#include "../Assets/Material.h"
#include "../Core/Command.h"
#include "../Core/GameEngine.h"
#include "../Files/Print.h"
#include "../Math/Mat3.h"
#include "../Math/MathFunctions.h"
#include "../Rendering/Render/GPUGeometry.h"
#include "../Rendering/Render/RenderMaterial.h"
#include "../Rendering/Render/RenderMesh.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "ModelsMessages.h"

namespace Orvex
{
	namespace
	{
		// Hands one command, holding its own share of the twin, to the rendering thread manager;
		// without an engine nothing is posted.
		template <typename Call>
		void MeshPost(Call&& call)
		{
			Core::GameEngine* engine = FindGameEngine();
			if (engine != nullptr && engine->renderingmanager) engine->renderingmanager->AddCommand(Core::Command(std::forward<Call>(call)));
		}

		uint8_t MeshUnitByte(float value)
		{
			return uint8_t(Clamp(Round(value * 255.0f), 0, 255));
		}

		// The rotation taking +z to the normal, as four signed bytes (x, y, z, w). With a tangent
		// that is not along the normal the rotation also takes +x to the tangent (made square to
		// the normal), so shaders rebuild the whole (tangent, bitangent, normal) frame from it.
		void MeshPackOrientation(const Vec3& given, const Vec3& giventangent, int8_t output[4])
		{
			Quat q;
			const Vec3 normal = given.Normalize();
			if (normal != Vec3())
			{
				const Vec3 tangent = (giventangent - normal * normal.Dot(giventangent)).Normalize();
				Mat3 frame;
				if (tangent.Length() > 0.5f)
					frame = Mat3(tangent, normal.Cross(tangent), normal);
				else
					frame.AlignToVector(normal, 2);
				q = frame.GetQuaternion();
			}
			// The engine's matrix-to-quaternion result turns vectors the other way from the shaders'
			// v + 2 q x (q x v + w v); its inverse is what they rebuild the frame from.
			const float components[4] = {-q.x, -q.y, -q.z, q.w};
			for (int n = 0; n < 4; ++n) output[n] = int8_t(Clamp(Round(components[n] * 127.5f), -128, 127));
		}

		// Negative weights are cleared in the vertex itself. The weights, divided by their sum,
		// are sorted heaviest first with their bone indices; the fourth weight byte carries the
		// displacement instead.
		void MeshPackBones(Vertex& vertex, Render::GPUVertex& output)
		{
			float sum = 0.0f;
			for (int n = 0; n < 4; ++n)
			{
				if (vertex.boneweights[n] < 0.0f) vertex.boneweights[n] = 0.0f;
				sum += vertex.boneweights[n];
			}
			std::array<std::pair<float, uint8_t>, 4> pairs;
			for (int n = 0; n < 4; ++n)
			{
				float weight = vertex.boneweights[n];
				if (sum != 0.0f) weight /= sum;
				if (weight < 0.01f) weight = 0.0f;
				pairs[std::size_t(n)] = {weight, vertex.boneindices[n]};
			}
			std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
			for (std::size_t n = 0; n < 4; ++n) output.boneindices[n] = pairs[n].second;
			for (std::size_t n = 0; n < 3; ++n) output.boneweights[n] = MeshUnitByte(pairs[n].first);
			output.displacement = MeshUnitByte(vertex.displacement);
		}

		Render::GPUPrimitive MeshPackPrimitive(const Primitive& primitive)
		{
			Render::GPUPrimitive packed;
			packed.words[0] = uint32_t(primitive.attributes);
			uint32_t values = 0;
			for (int n = 0; n < 4; ++n) values |= uint32_t(MeshUnitByte(Mod(primitive.values[n], 1.0f))) << (8 * n);
			packed.words[1] = values;
			return packed;
		}
	}

	Mesh::Mesh()
	{
		classname = "Mesh";
		rendermesh = std::make_shared<Render::RenderMesh>(GetGameEngine()->renderingmanager);
	}

	Mesh::~Mesh()
	{
		if (rendermesh) MeshPost([twin = std::move(rendermesh)] { twin->RemovePendingGeometry(); });
	}

	void Mesh::ClearCollider()
	{
		collider.reset();
	}

	void Mesh::Finalize()
	{
		GetGameEngine()->changedmeshes.insert(std::static_pointer_cast<Mesh>(SharedFromThis()));
	}

	bool Mesh::CheckIndexRange() const
	{
		if (indices.size() % std::size_t(polygonvertices) != 0)
		{
			Print(ModelsMessages::InvalidIndexCount);
			return false;
		}
		for (uint32_t index : indices)
		{
			if (index >= vertices.size())
			{
				Print(ModelsMessages::IndexOutOfRange);
				return false;
			}
		}
		return true;
	}

	bool Mesh::Validate()
	{
		if (indices.size() % std::size_t(polygonvertices) != 0)
		{
			Print(ModelsMessages::InvalidIndexCount);
			return false;
		}
		const std::size_t size = std::size_t(polygonvertices);
		for (std::size_t first = 0; first < indices.size(); first += size)
		{
			for (std::size_t corner = 0; corner < size; ++corner)
			{
				if (indices[first + corner] >= vertices.size())
				{
					Print(ModelsMessages::IndexOutOfRange);
					return false;
				}
				for (std::size_t other = 0; other < corner; ++other)
				{
					if (indices[first + other] == indices[first + corner])
					{
						Print(ModelsMessages::VertexUsedTwice);
						return false;
					}
				}
			}
		}
		return true;
	}

	void Mesh::Submit()
	{
		submitted = true;
		UpdateBounds();
		// Indices past the vertices would make the cache optimiser and the GPU read past them;
		// a repeated corner only makes a polygon without area, so it goes up as it is.
		if (!CheckIndexRange()) return;

		std::vector<Render::GPUVertex> gpuvertices(vertices.size());
		const std::size_t primitivecount = CountPrimitives();
		if (!primitives.empty() && primitives.size() < primitivecount) primitives.resize(primitivecount);
		std::vector<Render::GPUPrimitive> gpuprimitives;
		gpuprimitives.reserve(primitives.size());
		bool alledges = true;
		for (const Primitive& primitive : primitives)
		{
			gpuprimitives.push_back(MeshPackPrimitive(primitive));
			if (primitive.attributes != 15) alledges = false;
		}
		// Every polygon with all four edge bits and nothing else is what no record says too.
		if (alledges) gpuprimitives.clear();

		// A polygon mesh built from positions alone is lit as UpdateNormals would have it: a vertex
		// without a normal goes up with the sum of its polygons' face normals (its own data stays
		// as given). The identity would turn every such normal to +z, away from a camera that
		// looks along +z, and leave the surface unlit.
		std::vector<Vec3> facenormals;
		if (polygonvertices >= 3 && std::any_of(vertices.begin(), vertices.end(), [](const Vertex& vertex) { return vertex.normal == Vec3(); })) facenormals = SumFaceNormals();

		for (std::size_t n = 0; n < vertices.size(); ++n)
		{
			Vertex& vertex = vertices[n];
			Render::GPUVertex& packed = gpuvertices[n];
			packed.position[0] = vertex.position.x;
			packed.position[1] = vertex.position.y;
			packed.position[2] = vertex.position.z;
			for (int channel = 0; channel < 4; ++channel) packed.color[channel] = MeshUnitByte(vertex.color[channel]);
			packed.texcoords[0] = vertex.texcoords.x;
			packed.texcoords[1] = vertex.texcoords.y;
			const bool generated = !facenormals.empty() && vertex.normal == Vec3();
			MeshPackOrientation(generated ? facenormals[n] : vertex.normal, vertex.tangent, packed.tangentframe);
			MeshPackBones(vertex, packed);
		}

		std::vector<uint32_t> gpuindices(indices.size());
		if (polygonvertices == 3 && !indices.empty())
			meshopt_optimizeVertexCache(gpuindices.data(), indices.data(), indices.size(), vertices.size());
		else
			gpuindices = indices;

		MeshPost([twin = rendermesh, gpuvertices = std::move(gpuvertices), gpuindices = std::move(gpuindices), minimum = bounds.min, maximum = bounds.max,
					 gpuprimitives = std::move(gpuprimitives)]() mutable
			{ twin->SubmitGeometry(std::move(gpuvertices), std::move(gpuindices), minimum, maximum, gpuprimitives); });
	}

	void Mesh::SetSkinned(bool mode)
	{
		if (mode == skinned) return;
		skinned = mode;
		MeshPost([twin = rendermesh, mode] { twin->SetSkinned(mode); });
	}

	void Mesh::SetMaterial(std::shared_ptr<Material> value)
	{
		if (value == material) return;
		material = std::move(value);
		MeshPost([twin = rendermesh, materialtwin = material ? material->GetRenderMaterial() : nullptr] { twin->SetMaterial(materialtwin); });
	}

	std::shared_ptr<Material> Mesh::GetMaterial() const
	{
		return material;
	}

	void Mesh::UpdateBounds()
	{
		if (vertices.empty())
		{
			bounds = Aabb();
			bonebounds.clear();
			return;
		}
		Vec3 low = vertices[0].position, high = low;
		// Per bone index: the box of the vertices it weighs on, empty while min lies above max.
		std::array<Vec3, 256> bonelow, bonehigh;
		bonelow.fill(Vec3(std::numeric_limits<float>::max()));
		bonehigh.fill(Vec3(std::numeric_limits<float>::lowest()));
		bool weighted = false;
		for (const Vertex& v : vertices)
		{
			low = Min(low, v.position);
			high = Max(high, v.position);
			for (int n = 0; n < 4; ++n)
			{
				if (!(v.boneweights[n] > 0.0f)) continue;
				const std::size_t bone = v.boneindices[n];
				bonelow[bone] = Min(bonelow[bone], v.position);
				bonehigh[bone] = Max(bonehigh[bone], v.position);
				weighted = true;
			}
		}
		bounds.min = low;
		bounds.max = high;
		bounds.Update();
		bonebounds.clear();
		for (std::size_t bone = 0; weighted && bone < bonelow.size(); ++bone)
		{
			if (bonelow[bone].x <= bonehigh[bone].x) bonebounds.emplace_back(int32_t(bone), Aabb(bonelow[bone], bonehigh[bone]));
		}
		Finalize();
	}

	Aabb Mesh::GetBounds() const
	{
		return bounds;
	}

	uint32_t Mesh::CountVertices() const
	{
		return uint32_t(vertices.size());
	}

	uint32_t Mesh::CountPrimitives() const
	{
		return uint32_t(indices.size() / std::size_t(polygonvertices));
	}

	std::shared_ptr<Mesh> Mesh::Copy()
	{
		auto copy = CreateMesh(polygonvertices, {}, {});
		copy->bounds = bounds;
		copy->bonebounds = bonebounds;
		copy->vertices = vertices;
		copy->indices = indices;
		copy->primitives = primitives;
		copy->SetSkinned(skinned);
		copy->SetMaterial(material);
		copy->Finalize();
		return copy;
	}

	std::shared_ptr<Mesh> CreateMesh(int32_t polygonvertices, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices)
	{
		if (polygonvertices < 1 || polygonvertices > 4 || indices.size() % std::size_t(polygonvertices) != 0) return nullptr;
		for (uint32_t index : indices)
		{
			if (index >= vertices.size()) return nullptr;
		}
		auto mesh = std::make_shared<Mesh>();
		mesh->polygonvertices = polygonvertices;
		// Written before any command for the twin is posted, so no other thread reads it yet.
		mesh->rendermesh->primitivesize = polygonvertices;
		mesh->vertices = vertices;
		mesh->indices = indices;
		mesh->UpdateBounds();
		if (!vertices.empty() && !indices.empty()) mesh->Finalize();
		MeshPost([twin = mesh->rendermesh] { twin->Initialize(); });
		return mesh;
	}

	void SubmitChangedMeshes()
	{
		Core::GameEngine* engine = GetGameEngine();
		// Walked in place: a mesh's Submit finalises it again, which finds it in the set already.
		for (const std::weak_ptr<Mesh>& entry : engine->changedmeshes)
		{
			if (const auto mesh = entry.lock()) mesh->Submit();
		}
		engine->changedmeshes.clear();
	}
}
