/*
 * Rebuilds a tree of entities from the records of an old scene file. ReadEntity reads one record,
 * makes or finds its entity, applies the stored values and then calls itself for the kids. Script
 * blocks are only noted by offset on the way: ReadScriptPass returns to them once all entities
 * exist and notes where the connections start, and ReadConnectionPass goes there last. All of them
 * share one reader position, so each field must be consumed in file order even when its value is
 * dropped. While discarding is set, records are read but nothing is made.
 */
#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Core/Unicode.h"
#include "../Files/Buffer.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Math/Mat4.h"
#include "../Math/Quat.h"
#include "../Models/LoadModel.h"
#include "../Models/Model.h"
#include "../Pixmap/Pixmap.h"
#include "../SceneObjects/Brush.h"
#include "../SceneObjects/Camera.h"
#include "../SceneObjects/DirectionalLight.h"
#include "../SceneObjects/Light.h"
#include "../SceneObjects/PointLight.h"
#include "../SceneObjects/Probe.h"
#include "../SceneObjects/SpotLight.h"
#include "Entity.h"
#include "LegacyScene.h"
#include "LegacySceneReader.h"
#include "Pivot.h"
#include "Prefab.h"

// Entity records: what each kind becomes, the order in which a record's values reach its entity,
// prefab references and parts, and the script and connection passes that follow all records.

namespace Orvex::Core
{
	namespace
	{
		// The transform of a record in every form the versions stored.
		struct LegacyEntityTransform
		{
			// Position and scale are stored apart up to version 20 and again from 42. Versions
			// between keep them only inside the matrix.
			Vec3 position;
			Vec3 rotation;
			// Stored from version 35 on.
			Quat quaternion;
			Vec3 scale{1.0f, 1.0f, 1.0f};
			Mat4 matrix;
		};

		Vec3 LegacyEntityVec3(LegacySceneReader& r)
		{
			Vec3 v;
			v.x = r.Float();
			v.y = r.Float();
			v.z = r.Float();
			return v;
		}

		// The size depends on the version: 36 bytes up to 20, 64 from 21, 80 from 35 and 116 from
		// 42. Members a version does not store keep their defaults, so callers must test the
		// version before they use one.
		LegacyEntityTransform LegacyEntityReadTransform(LegacySceneReader& r, int32_t version)
		{
			LegacyEntityTransform t;
			if (version <= 20)
			{
				t.position = LegacyEntityVec3(r);
				t.rotation = LegacyEntityVec3(r);
				t.scale = LegacyEntityVec3(r);
				return t;
			}
			if (version >= 35)
			{
				if (version >= 42)
				{
					t.position = LegacyEntityVec3(r);
					t.rotation = LegacyEntityVec3(r);
				}
				t.quaternion.x = r.Float();
				t.quaternion.y = r.Float();
				t.quaternion.z = r.Float();
				t.quaternion.w = r.Float();
				if (version >= 42) t.scale = LegacyEntityVec3(r);
			}
			float m[16];
			for (float& value : m) value = r.Float();
			t.matrix = Mat4(m);
			return t;
		}

		// The stored Euler angles kept as read, as a quaternion does not give them back.
		void LegacyEntityKeepRotation(Entity& entity, const Vec3& rotation)
		{
			// Entity exposes the angles as const, so the cast writes them directly. Callers do
			// this after SetRotation with the quaternion, so that the stored angles are what
			// remains.
			const_cast<Vec3&>(entity.rotation) = rotation;
		}

		// The values of an ordinary body up to its script block.
		struct LegacyEntityBody
		{
			String name;
			Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
			// These defaults stand in for fields that older versions lack. A version 11 record,
			// for example, has no intensity and is used with 1.
			float intensity = 1.0f;
			String material;
			int32_t hidden = 0;
			int32_t navigation = 0;
			int32_t physicsMode = 1;
			int32_t collisionType = 0;
			float extraValue = 0.0f;
			int32_t octreeCategory = 3;
			int32_t occlusionCulling = 0;
			int32_t dissolve = 0;
		};

		// The kind data of the kinds that carry values the entity uses.
		struct LegacyEntityKind
		{
			String modelPath;
			// When not zero, the record stands for a kid its parent already has, and no model file
			// is loaded.
			int32_t partFlag = 0;
			float fov = 90.0f;
			int32_t postEffects = 1;
			float range = 0.0f;
			Vec2 cone;
			int32_t cubeSize = 0;
			// Byte offset of the cube pixels in the file. They are only skipped during reading and
			// are picked up when the probe is made.
			uint64_t cubeAt = 0;
			// Cameras and brushes are made while their data is read; this stays null when
			// discarding.
			std::shared_ptr<Entity> made;
		};

		// The entity's kid at a position, or null.
		std::shared_ptr<Entity> LegacyEntityKid(const std::shared_ptr<Entity>& parent, int64_t position)
		{
			if (!parent || position < 0 || position >= int64_t(parent->kids.size())) return nullptr;
			return parent->kids[std::size_t(position)];
		}

		// A cube texture from six faces of side x side RGBA bytes, each face with its smaller levels.
		std::shared_ptr<Texture> LegacyEntityCube(const uint8_t* data, int32_t side)
		{
			// Levels are ordered face by face, largest first. A side of 4 gives 4, 2 and 1 for
			// each face, 18 pixmaps in all.
			std::vector<std::shared_ptr<Pixmap>> chain;
			const uint64_t faceBytes = uint64_t(side) * uint64_t(side) * 4;
			for (int face = 0; face < 6; ++face)
			{
				auto buffer = CreateBuffer(faceBytes);
				// The six full-size faces lie one after another. The caller must have checked that
				// all six fit in the file, as nothing here does.
				std::memcpy(buffer->GetData(), data + faceBytes * uint64_t(face), faceBytes);
				auto level = CreatePixmap(side, side, TEXTURE_RGBA8, buffer);
				if (!level) return nullptr;
				chain.push_back(level);
				for (int32_t s = side; s > 1;)
				{
					s /= 2;
					level = level->Resize(s, s);
					if (!level) return nullptr;
					chain.push_back(level);
				}
			}
			return CreateTexture(TEXTURE_CUBE, side, side, TEXTURE_RGBA8, chain, 6, 3, 1, 0);
		}

		// Counts one level of nesting for as long as it lives, so the depth is restored on every
		// return and also when a read throws.
		class LegacyEntityDepth
		{
			int32_t& depth;

		public:
			explicit LegacyEntityDepth(int32_t& value) : depth(value)
			{
				++depth;
			}
			~LegacyEntityDepth()
			{
				--depth;
			}
		};
	}

	std::shared_ptr<Camera> LegacyScene::ReadCamera(const std::shared_ptr<World>& world)
	{
		LegacySceneReader& r = *reader;
		const float fov = r.Float();
		r.Skip(8);
		int32_t postEffects = 1;
		if (version >= 23)
		{
			postEffects = r.Int();
			ReadTableString();
		}
		if (version >= 38) ReadTableString();
		// The strings above are read even if unused, because the next field follows them directly.
		if (discarding) return nullptr;
		auto camera = CreateCamera(world, PROJECTION_PERSPECTIVE);
		camera->SetFOV(fov);
		if (version >= 23 && postEffects == 0) camera->ClearPostEffects();
		return camera;
	}

	// Steps over the script and connection data of records older than version 10, which have no
	// block length to jump by. It has to match the layout the two later passes read, since the
	// kind data begins exactly where it stops.
	void LegacyScene::SkipInlineScriptBlock()
	{
		LegacySceneReader& r = *reader;
		const uint64_t scripts = r.Size(r.Int(), 8);
		for (uint64_t n = 0; n < scripts; ++n)
		{
			if (version >= 24) r.Skip(8);
			ReadTableString();
			const uint64_t properties = r.Size(r.Int(), 12);
			for (uint64_t p = 0; p < properties; ++p)
			{
				ReadTableString();
				const int32_t type = r.Int();
				// Type 0 holds a table string; other types hold a plain four-byte value.
				if (type == 0)
					ReadTableString();
				else
					r.Skip(4);
			}
		}
		// In version 3 the block ends with the scripts and has no connections.
		if (version == 3) return;
		r.Skip(12);
		const uint64_t connections = r.Size(r.Int(), 24);
		for (uint64_t n = 0; n < connections; ++n)
		{
			ReadTableString();
			ReadTableString();
			r.Skip(4);
			ReadTableString();
			ReadTableString();
			const uint64_t arguments = r.Size(r.Int(), 12);
			for (uint64_t a = 0; a < arguments; ++a)
			{
				r.Skip(4);
				ReadTableString();
				ReadTableString();
			}
		}
	}

	// Returns null when the record made nothing. siblingIndex is the record's place among its
	// parent's kids, and memberCount is how many prefab parts came before it there.
	std::shared_ptr<Entity> LegacyScene::ReadEntity(const std::shared_ptr<Entity>& parent, int32_t siblingIndex, int32_t memberCount,
		const std::shared_ptr<World>& world)
	{
		LegacySceneReader& r = *reader;
		// Both limits are tested before anything is read. The budget is shared with nested prefab
		// loads, so a file cannot get around it by splitting its entities over prefabs.
		if (depth >= MAXDEPTH || --*entityBudget < 0) throw LegacySceneOverrun();
		const LegacyEntityDepth nested(depth);

		int64_t recordEnd = -1;
		if (version >= 10)
		{
			const int32_t length = r.Int();
			// Counted from just after the length field: a length of 200 read at offset 100 ends
			// the record at 304. Size checks the end against the file without moving the position.
			recordEnd = int64_t(r.position) + int64_t(r.Size(length, 1));
		}
		const int32_t kind = r.Int();
		const int32_t id = r.Int();
		r.Skip(4);
		// Without stored flags the value 1 leaves bit 2 clear, so old brushes can still be merged.
		const int32_t flags = version >= 9 ? r.Int() : 1;
		const LegacyEntityTransform t = LegacyEntityReadTransform(r, version);
		const int32_t prefabReference = r.Int();

		std::shared_ptr<Entity> entity;
		int64_t scriptAt = -1;
		if (prefabReference != 0)
		{
			if (version >= 34) ReadTableString();
			if (version >= 24) r.Skip(8);
			const String prefabFile = ReadTableString();
			if (version >= 31)
			{
				const int32_t length = r.Int();
				// Remembered for ReadScriptPass; the length lets this pass jump over the block
				// without parsing it.
				scriptAt = int64_t(r.position);
				r.Skip(r.Size(length, 1));
			}
			if (!discarding && !prefabFile.empty())
			{
				// The prefab load draws on the same budget, so a negative value afterwards means
				// the limit was passed inside it and the whole load fails.
				entity = LoadPrefab(world, Utf8ToUtf16(prefabFile), LOAD_SKIP_START_CALL, prefabChain, entityBudget);
				if (*entityBudget < 0) throw LegacySceneOverrun();
				if (entity)
				{
					entity->SetParent(parent, false);
					if (version <= 20)
					{
						entity->SetPosition(t.position, false);
						entity->SetRotation(t.rotation, false);
						entity->SetScale(t.scale);
					}
					else
					{
						// The matrix goes first, and the separately stored values then replace the
						// parts of it that they cover.
						entity->SetMatrix(t.matrix, false);
						entity->BeginUpdate();
						if (version >= 42) entity->SetPosition(t.position, false);
						if (version >= 35)
						{
							entity->SetRotation(t.quaternion, false);
							if (version >= 42) LegacyEntityKeepRotation(*entity, t.rotation);
						}
						if (version >= 42) entity->SetScale(t.scale);
						entity->EndUpdate(0);
					}
					// A path marks the root of an instance. Parts have an empty one, and the
					// member count below relies on that difference.
					entity->prefabPath = prefabFile;
				}
			}
			else if (!discarding && parent)
			{
				// A part of an instance an earlier record made: its kid of the matching position.
				for (const auto& kid : parent->kids)
				{
					// Ordinary kids do not count. With the records part, ordinary, part, the last
					// one has index 2 but looks for the kid with siblingIndex 1.
					if (kid->isPrefabPart && kid->prefabPath.empty() && kid->siblingIndex == memberCount)
					{
						entity = kid;
						break;
					}
				}
				if (entity)
				{
					if (version <= 20)
					{
						entity->SetPosition(t.position, false);
						entity->SetRotation(t.rotation, false);
						entity->SetScale(t.scale);
					}
					else
					{
						entity->SetMatrix(t.matrix, false);
						if (version >= 35)
						{
							entity->BeginUpdate();
							entity->SetRotation(t.quaternion, false);
							if (version >= 42) LegacyEntityKeepRotation(*entity, t.rotation);
							entity->EndUpdate(0);
						}
					}
				}
			}
			if (entity)
			{
				// Set for instance roots and parts alike. Both later passes skip such entities up
				// to version 30, where their records hold no script block.
				entity->isPrefabPart = true;
				entities.push_back(entity);
				entityIds[id] = entity;
				if (scriptAt >= 0) scriptOffsets[entity] = scriptAt;
			}
		}
		else
		{
			LegacyEntityBody body;
			body.name = ReadTableString();
			body.color.x = r.Float();
			body.color.y = r.Float();
			body.color.z = r.Float();
			body.color.w = r.Float();
			if (version >= 12) body.intensity = r.Float();
			r.Skip(16);
			if (version >= 12) r.Skip(4);
			r.Skip(16);
			if (version >= 24) r.Skip(8);
			body.material = ReadTableString();
			body.hidden = r.Int();
			body.navigation = r.Int();
			if (version >= 5) body.physicsMode = r.Int();
			r.Skip(4 + 4 + 9 * 4);
			if (version >= 24) r.Skip(8);
			ReadTableString();
			r.Skip(4);
			body.collisionType = r.Int();
			if (version >= 8) body.extraValue = r.Float();
			if (version >= 15) body.octreeCategory = r.Int();
			if (version >= 19) body.occlusionCulling = r.Int();
			if (version >= 29) body.dissolve = r.Int();
			if (version >= 10)
			{
				const int32_t length = r.Int();
				scriptAt = int64_t(r.position);
				r.Skip(r.Size(length, 1));
			}
			else
			{
				scriptAt = int64_t(r.position);
				SkipInlineScriptBlock();
			}

			LegacyEntityKind data;
			bool known = true;
			// Runs when discarding too, since the reader must get past the kind data either way.
			// Entities are chosen in the second switch.
			switch (kind)
			{
			case 1:
				break;
			case 2:
				if (version >= 24) r.Skip(8);
				data.modelPath = ReadTableString();
				data.partFlag = r.Int();
				break;
			case 3:
				data.made = ReadCamera(world);
				break;
			case 4:
			case 6:
				if (version >= 11) data.range = r.Float();
				if (version >= 41) r.Skip(4);
				break;
			case 5:
				if (version >= 11)
				{
					data.range = r.Float();
					data.cone.x = r.Float();
					data.cone.y = r.Float();
				}
				if (version >= 41) r.Skip(4);
				break;
			case 13:
				data.made = ReadBrush(world);
				break;
			case 18:
				r.Skip(16);
				break;
			case 28:
				r.Skip(12);
				break;
			case 31:
				r.Skip(4);
				data.cubeSize = r.Int();
				if (data.cubeSize > 0)
				{
					data.cubeAt = r.position;
					// Size checks six whole faces against the bytes left before the product is
					// used. A side of 64 needs 16384 bytes a face and 98304 in all.
					r.Skip(r.Size(6, uint64_t(data.cubeSize) * uint64_t(data.cubeSize) * 4) * uint64_t(data.cubeSize) * uint64_t(data.cubeSize) * 4);
				}
				break;
			default:
				known = false;
				break;
			}
			// Records without a length cannot be passed over when their kind data is unknown.
			if (!known && recordEnd < 0) throw LegacySceneOverrun();

			bool existingPart = false;
			if (!discarding)
			{
				switch (kind)
				{
				case 1:
					entity = CreatePivot(world);
					break;
				case 2:
					if (data.partFlag != 0)
					{
						if (parent && siblingIndex >= 0 && siblingIndex < int32_t(parent->kids.size()))
						{
							// Positions count back from the last kid: with five kids, siblingIndex
							// 1 picks position 3.
							entity = LegacyEntityKid(parent, int64_t(parent->kids.size()) - 1 - siblingIndex);
							existingPart = entity != nullptr;
						}
					}
					else if (ExtractExt(data.modelPath).Lower() == "mdl")
					{
						// For another extension, or a load that fails, entity stays null and the
						// record is treated below as having made nothing.
						entity = LoadModel(world, Utf8ToUtf16(data.modelPath));
						// The record was charged for one entity; an instance makes them all.
						if (entity && (*entityBudget -= entity->CountSubtree() - 1) < 0) throw LegacySceneOverrun();
					}
					break;
				case 3:
				case 13:
					entity = data.made;
					break;
				case 4:
				case 5:
				case 6:
				{
					std::shared_ptr<Light> light;
					if (kind == 4)
						light = CreateDirectionalLight(world);
					else if (kind == 6)
						light = CreatePointLight(world);
					else
						light = CreateSpotLight(world);
					if (version >= 11)
					{
						if (kind == 5) light->SetShadowMode(0);
						light->SetRange(0.02f, data.range);
						if (kind == 5)
						{
							// The cast holds because kind 5 always comes from CreateSpotLight
							// above.
							std::static_pointer_cast<SpotLight>(light)->SetConeAngles(data.cone.x, data.cone.y);
							if (data.range > 15.0f) light->SetShadowMapSize(2048);
						}
					}
					entity = light;
					break;
				}
				case 31:
				{
					auto probe = CreateProbe(world);
					for (int32_t index : {1, 0, 3, 2, 5, 4}) probe->SetProbeParam(0.16f, index);
					if (data.cubeSize > 0)
					{
						// If the cube cannot be built, the probe is kept without an environment
						// map.
						if (auto cube = LegacyEntityCube(reader->bytes.data() + data.cubeAt, data.cubeSize)) probe->SetEnvironmentMap(cube, 0);
					}
					entity = probe;
					break;
				}
				default:
					break;
				}
			}

			if (entity)
			{
				// The first entity made without a parent becomes the root; later ones leave it
				// alone.
				if (!parent && !root) root = entity;
				scriptOffsets[entity] = scriptAt;
				entities.push_back(entity);
				entityIds[id] = entity;
				if (body.hidden != 0) entity->SetHidden(true);
				// A category outside the octree's five lists is left at the default.
				if (body.octreeCategory >= 0 && body.octreeCategory <= 4) entity->SetOctreeCategory(body.octreeCategory, true);
				// A part found in its parent is attached already. Others are attached before the
				// transform is set, so the stored values have the last word.
				if (!existingPart) entity->SetParent(parent, true);
				const bool probe = entity->CastTo<Probe>() != nullptr;
				if (version <= 20)
				{
					entity->SetPosition(t.position, false);
					entity->SetRotation(t.rotation, false);
					Vec3 scale = t.scale;
					if (probe) scale = Vec3(float(double(scale.x) + 0.32), float(double(scale.y) + 0.32), float(double(scale.z) + 0.32));
					entity->SetScale(scale);
				}
				else
				{
					entity->SetMatrix(t.matrix, false);
					// Added after SetMatrix, which would overwrite it. A stored scale of 5 becomes
					// 5.32 on each axis, as in the older branch.
					if (probe) entity->SetScale(entity->GetScale(false) + Vec3(0.32f, 0.32f, 0.32f));
					if (version >= 35)
					{
						entity->SetRotation(t.quaternion, false);
						if (version >= 42) LegacyEntityKeepRotation(*entity, t.rotation);
					}
				}
				if (version >= 9) entity->SetShadows(flags != 0);
				const float i = body.intensity;
				// Intensity scales red, green and blue but not alpha: 0.5 at intensity 2 gives 1.
				entity->SetColor(body.color.x * i, body.color.y * i, body.color.z * i, body.color.w, true);
				// Lights get a second colour that replaces the first: twice the intensity, applied
				// to alpha as well. A value of 0.5 at intensity 1.5 gives 1.5.
				if (entity->CastTo<Light>()) entity->SetColor(body.color * (i * 2.0f), false);
				if (const auto brush = entity->CastTo<Brush>())
				{
					// Brush faces got their materials in ReadBrush, so the body's material is used
					// for other entities only.
					if ((flags & 2) != 0) brush->mergeStatic = false;
				}
				else
				{
					const WString file = ResolveMaterialPath(body.material, u"mat");
					if (!file.empty()) entity->SetMaterial(LoadMaterial(file), true);
				}
				// Zero leaves the mode the entity was created with.
				if (body.physicsMode != 0) entity->SetPhysicsMode(body.physicsMode);
				entity->SetCollisionType(body.collisionType, false);
				entity->SetExtraValue(body.extraValue);
				entity->dissolveOnLoad = body.dissolve != 0;
				entity->SetNavigationMode(body.navigation != 0);
				if (version >= 19) entity->SetOcclusionCulling(body.occlusionCulling != 0, true);
				entity->name = WString(std::string(body.name));
				entity->Sync();
			}
		}

		if (!entity)
		{
			if (recordEnd >= 0)
			{
				// The record length covers the kids too, so the whole branch is passed over at
				// once.
				r.Seek(recordEnd);
				return nullptr;
			}
			// Without a length the kids are read through, making nothing.
			const bool was = discarding;
			// The old value is kept because this call may itself be inside a discarded branch,
			// which must remain discarded afterwards.
			discarding = true;
			if (version >= 33)
			{
				ReadTableString();
				r.Skip(4);
			}
			const uint64_t kids = r.Size(r.Int(), 12);
			for (uint64_t k = 0; k < kids; ++k) ReadEntity(nullptr, int32_t(k), 0, world);
			discarding = was;
			return nullptr;
		}

		// Set before the kids are read and used by the parent's sort once all its records are
		// done.
		entity->siblingIndex = siblingIndex;
		if (version >= 33)
		{
			ReadTableString();
			r.Skip(4);
		}
		const uint64_t kids = r.Size(r.Int(), 12);
		int32_t members = 0;
		for (uint64_t k = 0; k < kids; ++k)
		{
			const auto kid = ReadEntity(entity, int32_t(k), members, world);
			// Instance roots carry a path and are not counted, so the number stays in step with
			// the parts of the parent's own prefab.
			if (kid && kid->isPrefabPart && kid->prefabPath.empty()) ++members;
		}
		const auto bySibling = [](const std::shared_ptr<Entity>& a, const std::shared_ptr<Entity>& b) { return a->siblingIndex < b->siblingIndex; };
		if (!std::is_sorted(entity->kids.begin(), entity->kids.end(), bySibling))
		{
			// Kids are kept in their parent's own order; the sorted order is made by parenting them
			// again one by one, each keeping its local transform.
			auto sorted = entity->kids;
			// A copy is sorted because SetParent changes entity->kids during the loop. Kids with
			// equal indices keep their present order.
			std::stable_sort(sorted.begin(), sorted.end(), bySibling);
			for (const auto& kid : sorted)
			{
				kid->SetParent(nullptr, false);
				kid->SetParent(entity, false);
			}
		}
		return entity;
	}

	// Runs after all records are read. It seeks to each noted block, stores the script path in the
	// entity's properties and leaves the start of the connections for the next pass.
	void LegacyScene::ReadScriptPass()
	{
		LegacySceneReader& r = *reader;
		for (const auto& entity : entities)
		{
			if (entity->isPrefabPart && version <= 30) continue;
			const auto found = scriptOffsets.find(entity);
			if (found == scriptOffsets.end()) continue;
			r.Seek(found->second);
			const uint64_t scripts = r.Size(r.Int(), 8);
			for (uint64_t n = 0; n < scripts; ++n)
			{
				if (version >= 24) r.Skip(8);
				String script = ReadTableString();
				// The first letter is left out of the pattern so that both cases of it match:
				// Scripts/Objects/Door.lua becomes Scripts/Components/Door.lua.
				script = script.Replace("cripts/Objects/", "cripts/Components/");
				script = script.Replace("cripts\\Objects\\", "cripts\\Components\\");
				script = script.Replace("cripts/objects/", "cripts/Components/");
				script = script.Replace("cripts\\objects\\", "cripts\\Components\\");
				// Properties are made on demand, and a value that is not an object is replaced, as
				// a key can only be set on an object. With several scripts the last one remains
				// under the key.
				if (!entity->properties) entity->properties = std::make_unique<nlohmann::json>();
				if (!entity->properties->is_object()) *entity->properties = nlohmann::json::object();
				(*entity->properties)["script"] = std::string(script);
				// A scripted brush must stay a separate entity, so this pass has to come before
				// MergeBrushes.
				if (const auto brush = entity->CastTo<Brush>()) brush->mergeStatic = false;
				const uint64_t properties = r.Size(r.Int(), 12);
				for (uint64_t p = 0; p < properties; ++p)
				{
					// Names and values are read only to reach the next script.
					ReadTableString().Trim();
					if (r.Int() == 0)
						ReadTableString();
					else
						r.Skip(4);
				}
			}
			// The connections follow the last property, a place known only after walking all the
			// scripts.
			connectionOffsets[entity] = int64_t(r.position);
		}
	}

	// Needs the offsets left by ReadScriptPass. As a separate pass it can link to entities whose
	// records come later in the file.
	void LegacyScene::ReadConnectionPass()
	{
		LegacySceneReader& r = *reader;
		for (const auto& entity : entities)
		{
			if (entity->isPrefabPart && version <= 30) continue;
			const auto found = connectionOffsets.find(entity);
			if (found == connectionOffsets.end()) continue;
			r.Seek(found->second);
			r.Skip(12);
			const uint64_t connections = r.Size(r.Int(), 24);
			for (uint64_t n = 0; n < connections; ++n)
			{
				ReadTableString();
				const String output = ReadTableString();
				const auto target = ReadEntityReference();
				ReadTableString();
				const String method = ReadTableString();
				const uint64_t arguments = r.Size(r.Int(), 12);
				for (uint64_t a = 0; a < arguments; ++a)
				{
					r.Skip(4);
					ReadTableString();
					ReadTableString();
				}
				// Tested after the arguments are read, so a connection without a target is dropped
				// while the next one still starts at the right byte.
				if (target) entity->Connect(output, method, target);
			}
		}
	}
}
