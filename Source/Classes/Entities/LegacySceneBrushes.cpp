/*
 * Turns the brush records of an old scene into Brush entities, then bakes the static ones into a
 * few models. ReadBrush takes a whole record from the shared reader before it makes anything.
 * MergeBrushes later walks the entity tree, builds the brushes that have a hull, and copies the
 * meshes of those still marked mergeStatic into models grouped by equal settings. Whatever clears
 * mergeStatic has to run before the merge.
 */
#include "../Assets/Material.h"
#include "../Core/Unicode.h"
#include "../Files/Path.h"
#include "../Math/ConvexHull.h"
#include "../Math/TransformFunctions.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "../SceneObjects/Brush.h"
#include "../SceneObjects/Face.h"
#include "LegacyScene.h"
#include "LegacySceneReader.h"

// Brush records, and the merging of static brushes into a few shared models at the end of a
// scene load.

namespace Orvex::Core
{
	namespace
	{
		struct LegacyBrushCorner
		{
			int32_t vertex;
			Vec2 texcoords;
		};

		struct LegacyBrushFace
		{
			std::vector<LegacyBrushCorner> corners;
			int32_t hidden = 0;
			Vec2 offset;
			float rotation = 0.0f;
			Vec2 scale{1.0f, 1.0f};
			int32_t groups = 0;
			Plane u;
			Plane v;
			String material;
		};

		Plane LegacyBrushPlane(LegacySceneReader& r)
		{
			Plane p;
			p.x = r.Float();
			p.y = r.Float();
			p.z = r.Float();
			p.d = r.Float();
			return p;
		}

		// Compares the file name alone and ignores case, so the folder does not matter. A null
		// material gives false.
		bool LegacyBrushIsCaulk(const std::shared_ptr<Material>& material)
		{
			return material && StripDir(material->path).Lower() == u"caulk.mat";
		}
	}

	std::shared_ptr<Brush> LegacyScene::ReadBrush(const std::shared_ptr<World>& world)
	{
		LegacySceneReader& r = *reader;
		// Each vertex is three floats, 12 bytes. Size raises on a negative count or one the file
		// cannot hold, before the vector is allocated.
		const uint64_t vertexCount = r.Size(r.Int(), 12);
		std::vector<Vec3> vertices(vertexCount);
		for (Vec3& v : vertices)
		{
			v.x = r.Float();
			v.y = r.Float();
			v.z = r.Float();
		}
		// The fixed part of a face record: counts, flags, mapping and the material reference.
		const uint64_t faceBytes = 4 + 4 + 8 + 8 + 8 + 4 + 4 + 4 + (version >= 26 ? 32 : 0) + (version >= 24 ? 8 : 0);
		// The minimum face size bounds the count: 44 bytes before version 24, 52 from 24 and 84
		// from 26. It has to follow the reads in the loop below, or valid counts could be refused.
		const uint64_t faceCount = r.Size(r.Int(), faceBytes);
		std::vector<LegacyBrushFace> faces(faceCount);
		for (LegacyBrushFace& face : faces)
		{
			face.corners.resize(r.Size(r.Int(), 12));
			for (LegacyBrushCorner& corner : face.corners)
			{
				corner.vertex = r.Int();
				corner.texcoords.x = r.Float();
				corner.texcoords.y = r.Float();
			}
			face.hidden = r.Int();
			face.offset.x = r.Float();
			face.offset.y = r.Float();
			face.rotation = r.Float();
			r.Skip(4);
			face.scale.x = r.Float();
			face.scale.y = r.Float();
			face.groups = r.Int();
			if (version >= 26)
			{
				face.u = LegacyBrushPlane(r);
				face.v = LegacyBrushPlane(r);
			}
			r.Skip(4);
			if (version >= 24) r.Skip(8);
			face.material = ReadTableString();
		}
		// Checked only after the full record is read, so that a discarded brush still leaves the
		// reader at the next record.
		if (discarding) return nullptr;

		auto brush = CreateBrush(world);
		brushes.push_back(brush);
		// Vertices go in before the faces, whose corners name them by index.
		for (const Vec3& v : vertices) brush->AddVertex(v);
		for (const LegacyBrushFace& record : faces)
		{
			const auto face = brush->AddFace();
			for (const LegacyBrushCorner& corner : record.corners)
			{
				face->AddVertex(corner.vertex);
				face->storedtexcoords.push_back(corner.texcoords);
			}
			if (record.hidden != 0) face->Hide();
			face->SetTextureOffset(record.offset.x, record.offset.y);
			face->SetTextureRotation(record.rotation);
			face->SetTextureScale(record.scale.x, record.scale.y);
			face->SetSmoothGroups(record.groups);
			if (version >= 26)
			{
				// The stored mapping is the face's own: no automatic projection replaces it.
				face->baseU = face->mappingU = record.u;
				face->baseV = face->mappingV = record.v;
				face->mappinginitialised = true;
			}
			if (record.material.empty()) continue;
			auto cached = faceMaterials.find(record.material);
			if (cached == faceMaterials.end())
			{
				// A material that cannot be resolved is cached as null, so later faces with the
				// same name do not search for it again.
				const WString file = ResolveMaterialPath(record.material, nullptr);
				cached = faceMaterials.emplace(record.material, file.empty() ? nullptr : LoadMaterial(file)).first;
			}
			const auto& material = cached->second;
			if (!material) continue;
			face->SetMaterial(material);
			if (version < 26)
			{
				// Older files scaled their textures to the texture's size.
				const iVec3 size = material->GetTextureSize();
				// The check avoids a division by zero. A stored scale of 1 becomes 2 for a texture
				// 512 wide and 0.5 for one 2048 wide.
				if (size.x > 0 && size.y > 0)
				{
					face->texturescale.x = float(double(face->texturescale.x) * 1024.0 / double(size.x));
					face->texturescale.y = float(double(face->texturescale.y) * 1024.0 / double(size.y));
				}
			}
		}
		return brush;
	}

	// Walks depth first. The entity list can hold a parent as well as its kids, so a brush may be
	// reached more than once; the set of raw pointers lets it into the list just once.
	void LegacyScene::CollectBrushes(std::vector<std::shared_ptr<Brush>>& list, const std::shared_ptr<Entity>& entity)
	{
		if (!entity) return;
		if (auto brush = entity->CastTo<Brush>())
		{
			if (collectedBrushes.insert(brush.get()).second) list.push_back(std::move(brush));
		}
		for (const auto& kid : entity->kids) CollectBrushes(list, kid);
	}

	// Finds or makes the model whose collision type, navigation, shadows, colour and hidden state
	// all equal the brush's. These are set per model, so brushes that differ in one of them cannot
	// share it.
	std::shared_ptr<Model> LegacyScene::GetCollapseModel(const std::shared_ptr<Brush>& brush)
	{
		const int32_t collisionType = brush->GetCollisionType();
		const bool navigation = brush->GetNavigationMode();
		const bool shadows = brush->GetShadows();
		const Vec4 color = brush->GetColor();
		const bool hidden = brush->GetHidden(false);
		for (const auto& model : collapseModels)
		{
			if (model->GetCollisionType() == collisionType && model->GetNavigationMode() == navigation && model->GetShadows() == shadows &&
				model->GetColor() == color && model->GetHidden(false) == hidden)
				return model;
		}
		auto model = CreateModel(brush->GetWorld());
		model->meshcollisionmaterials = true;
		model->SetCollisionType(collisionType, false);
		model->SetNavigationMode(navigation);
		model->SetShadows(shadows);
		model->SetHidden(hidden);
		model->SetColor(color, false);
		collapseModels.push_back(model);
		return model;
	}

	void LegacyScene::MergeBrushes()
	{
		std::vector<std::shared_ptr<Brush>> list;
		collectedBrushes.clear();
		for (const auto& entity : entities) CollectBrushes(list, entity);
		collectedBrushes.clear();
		if (list.empty()) return;
		// One material without a shader family serves all merged brushes. They stay in the scene,
		// while the merged models carry the geometry to draw.
		auto hiddenMaterial = CreateMaterial();
		hiddenMaterial->SetShaderFamily(nullptr);
		for (const auto& brush : list)
		{
			if (!brush->hull) continue;
			// Merged geometry is fixed in world space and could not follow a body that moves.
			if (brush->GetMass() > 0.0f) brush->mergeStatic = false;
			// Faces stored without mapping planes (older files) take the automatic projection.
			bool unmapped = false;
			for (const auto& face : brush->hull->faces) unmapped = unmapped || !face->mappinginitialised;
			if (unmapped)
			{
				// The hull is updated and its faces oriented before the projection, which works
				// from the face geometry.
				brush->hull->Update();
				brush->hull->OrientFaces();
				for (const auto& face : brush->hull->faces)
				{
					if (!face->mappinginitialised) face->UpdateTexCoords(brush->matrix);
				}
			}
			brush->Build();
			if (!brush->mergeStatic)
			{
				brush->Build();
				continue;
			}
			// The drawing meshes Build made hold the shown faces with their texture coordinates,
			// one mesh per material; they are carried into world space and appended.
			std::shared_ptr<Model> model;
			const Mat4& matrix = brush->matrix;
			for (const auto& source : brush->meshes)
			{
				// Caulk faces are left out. As the model is requested only after this test, a
				// brush with nothing but caulk creates none.
				if (LegacyBrushIsCaulk(source->material)) continue;
				if (!model) model = GetCollapseModel(brush);
				auto target = model->FindMesh(source->material, 0, 3, false);
				if (!target)
				{
					target = model->AddMesh(3, 0);
					target->SetMaterial(source->material);
				}
				// Source indices count from the brush's own first vertex. If the target already
				// holds 24 vertices, index 5 becomes 29.
				const uint32_t base = target->CountVertices();
				for (const Vertex& vertex : source->vertices)
				{
					target->AddVertex(matrix * vertex.position, TransformNormal(vertex.normal, matrix, IdentityMat4),
						Vec2(vertex.texcoords.x, vertex.texcoords.y), 1.0f);
				}
				// Indices are taken in threes and an incomplete tail is ignored: seven indices
				// give two triangles.
				for (std::size_t n = 0; n + 2 < source->indices.size(); n += 3)
					target->AddPrimitive(base + source->indices[n], base + source->indices[n + 1], base + source->indices[n + 2], 0);
			}
			// Done after the copy loop, which still groups the geometry by the source materials.
			brush->SetMaterial(hiddenMaterial, false);
			brush->SetPickMode(0, false);
		}
		brushes.clear();
		for (const auto& model : collapseModels)
		{
			// The entity list takes over the models here, so they outlive the clearing of
			// collapseModels below.
			entities.push_back(model);
			if (!model->lods.empty())
			{
				for (const auto& mesh : model->lods[0]->meshes)
				{
					// Mesh bounds come first, then the model's bounds and octree that are built
					// over them.
					mesh->UpdateBounds();
					mesh->UpdateTangents();
					mesh->Finalize();
				}
			}
			model->UpdateBounds(7);
			model->UpdateOctree(false);
			model->QueueShadowUpdate();
		}
		collapseModels.clear();
	}
}
