#include <algorithm>
#include <cmath>
#include <map>

#include "../Assets/Material.h"
#include "../Entities/Pivot.h"
#include "../Files/FileSystem.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Loaders/Chunk.h"
#include "AnimBone.h"
#include "Bone.h"
#include "Mesh.h"
#include "Model.h"
#include "ModelBase.h"
#include "ModelsMessages.h"
#include "Sequence.h"
#include "Skeleton.h"

// The reader of the engine's legacy chunked model files: each chunk becomes a model, bone, mesh,
// array, name, material or animation under the object its parent chunk made. Every array is
// checked against its chunk's bytes before it is allocated.
namespace Orvex
{
	namespace
	{
		enum ModelBaseChunkKind : int32_t
		{
			MODELCHUNK_FILE = 1,
			MODELCHUNK_NODE = 2,
			MODELCHUNK_NODE2 = 3,
			MODELCHUNK_BONE = 4,
			MODELCHUNK_VERTICES = 5,
			MODELCHUNK_INDICES = 6,
			MODELCHUNK_PROPERTIES = 7,
			MODELCHUNK_KEYS = 8,
			MODELCHUNK_SURFACE = 10
		};

		// What one read of a file carries from chunk to chunk: the texture-coordinate arrays
		// each mesh has taken.
		struct ModelBaseChunksContext
		{
			std::map<const Mesh*, int32_t> texcoordarrays;
		};

		// A 4 x 4 matrix stored row by row: rows i, j, k and the translation t.
		Mat4 ModelBaseChunksMatrix(Stream& stream)
		{
			float m[16];
			for (float& value : m) value = stream.ReadFloat();
			return Mat4(m);
		}

		// The material of a mesh named by a legacy model: a JSON or MAT material of that name
		// beside the value or the model, or one named after a texture without its suffix.
		std::shared_ptr<Material> ModelBaseChunksMaterial(const WString& modelpath, const WString& raw)
		{
			const WString value = raw.Replace(u"\\", u"/");
			const WString dir = ExtractDir(modelpath);
			// Without a folder (a model read from a stream) the name stands alone rather than at
			// the root of the file system.
			const WString base = dir.empty() ? StripAll(value) : dir + u"/" + StripAll(value);
			for (const WString& path : {StripExt(value) + u".json", base + u".json", StripExt(value) + u".mat", base + u".mat"})
			{
				if (FileType(path) != FILETYPE_FILE) continue;
				if (auto material = LoadMaterial(path, 0)) return material;
				break;
			}
			for (const char16_t* suffix : {u"_diffuse", u"diffuse", u"_diff", u"diff", u"-d", u"_dot3", u"dot3", u"_normal", u"_norm", u"norm", u"_bump", u"bump"})
			{
				const WString ending(suffix);
				if (base.size() < ending.size() || base.compare(base.size() - ending.size(), ending.size(), ending) != 0) continue;
				const WString path = WString(base.substr(0, base.size() - ending.size())) + u".mat";
				if (FileType(path) == FILETYPE_FILE) return LoadMaterial(path, 0);
			}
			return nullptr;
		}

		bool ModelBaseChunksShort()
		{
			Print(ModelsMessages::ChunkTooShort);
			return false;
		}

		bool ModelBaseChunksRead(ModelBase& asset, ModelBaseChunksContext& context, const Core::Chunk& chunk, Stream& stream, const std::shared_ptr<Object>& parent, int32_t flags, std::shared_ptr<Skeleton> skeleton)
		{
			stream.Seek(uint64_t(chunk.datastart));
			const int64_t size = chunk.datasize;
			const bool geometry = (flags & LOAD_NO_GEOMETRY) == 0;
			const auto parentmodel = std::dynamic_pointer_cast<Model>(parent);
			const auto parentbone = std::dynamic_pointer_cast<Bone>(parent);
			const auto parentmesh = std::dynamic_pointer_cast<Mesh>(parent);
			std::shared_ptr<Object> made;
			std::shared_ptr<Model> madeModel;
			std::shared_ptr<Mesh> madeSurface;
			auto unknown = [] { Print(ModelsMessages::UnknownChunk); };

			switch (chunk.id)
			{
			case MODELCHUNK_FILE:
				if (size < 4) return ModelBaseChunksShort();
				asset.version = stream.ReadInt();
				if (asset.version != 1 && asset.version != 2) return false;
				break;
			case MODELCHUNK_NODE:
			case MODELCHUNK_NODE2:
			{
				if (size < 64) return ModelBaseChunksShort();
				madeModel = CreateModel(nullptr);
				madeModel->isAssetNode = true;
				const auto parententity = std::dynamic_pointer_cast<Entity>(parent);
				if (parententity) madeModel->SetParent(parententity, false);
				Mat4 m = ModelBaseChunksMatrix(stream);
				// The fourth column carries the colour, red, green and blue as one minus their
				// value, so that an identity matrix is opaque white.
				madeModel->SetColor(Vec4(1.0f - m.i.w, 1.0f - m.j.w, 1.0f - m.k.w, m.t.w));
				m.i.w = m.j.w = m.k.w = 0.0f;
				m.t.w = 1.0f;
				madeModel->SetRotation(m.GetQuaternion());
				madeModel->SetPosition(m.t.xyz());
				madeModel->SetScale(Vec3(m.i.xyz().Length(), m.j.xyz().Length(), m.k.xyz().Length()));
				if (parententity && parententity->kids.empty()) Print(ModelsMessages::EntityHierarchyError);
				made = madeModel;
				break;
			}
			case MODELCHUNK_BONE:
			{
				if (size < 68) return ModelBaseChunksShort();
				const Mat4 read = ModelBaseChunksMatrix(stream);
				const int32_t id = stream.ReadInt();
				// A bone belongs under a bone or, as the root of a new skeleton, under a model.
				if ((!parentbone && !parentmodel) || (parentbone && !skeleton) || id < 0)
				{
					unknown();
					break;
				}
				if (parentmodel)
				{
					skeleton = CreateSkeleton();
					parentmodel->SetSkeleton(skeleton);
				}
				auto bone = std::make_shared<Bone>(parentbone, skeleton);
				if (parentbone)
					parentbone->kids.push_back(bone);
				else
				{
					bone->model = parentmodel;
					skeleton->SetRoot(bone);
				}
				Mat4 m = read;
				m.i.w = m.j.w = m.k.w = 0.0f;
				m.t.w = 1.0f;
				bone->position = m.t.xyz();
				bone->quaternion = m.GetQuaternion();
				bone->rotation = bone->quaternion.ToEuler();
				bone->scale = m.i.xyz().Length();
				bone->matrix = m;
				Animation::AnimBone& mirror = *bone->animBone;
				mirror.position = bone->position;
				mirror.quaternion = bone->quaternion;
				mirror.scale = bone->scale;
				mirror.matrix = bone->matrix;
				// Slots and the mirror's slots grow to the id; past 255 the bone keeps no record.
				skeleton->SetBone(id, bone);
				made = bone;
				break;
			}
			case MODELCHUNK_VERTICES:
			{
				if (!geometry) break;
				if (!parentmesh)
				{
					unknown();
					break;
				}
				if (size < 16) return ModelBaseChunksShort();
				const int32_t count = stream.ReadInt();
				const int32_t type = stream.ReadInt();
				stream.ReadInt();
				stream.ReadInt();
				int64_t record = 0;
				switch (type)
				{
				case 1:
				case 2: record = 12; break;
				case 3: record = 8; break;
				case 7:
				case 8: record = 4; break;
				default: break;
				}
				// Arrays of nothing used still give the count the mesh is sized to: one byte a
				// vertex at least.
				if (count < 0 || int64_t(count) * std::max<int64_t>(record, 1) > size - 16) return ModelBaseChunksShort();
				Mesh& mesh = *parentmesh;
				mesh.vertices.resize(size_t(count));
				if (type == 3 && context.texcoordarrays[&mesh]++ > 0)
				{
					// Only the first texture-coordinate array counts.
					context.texcoordarrays[&mesh] = 1;
					break;
				}
				for (Vertex& vertex : mesh.vertices)
				{
					switch (type)
					{
					case 1:
						vertex.position.x = stream.ReadFloat();
						vertex.position.y = stream.ReadFloat();
						vertex.position.z = stream.ReadFloat();
						break;
					case 2:
						vertex.normal.x = stream.ReadFloat();
						vertex.normal.y = stream.ReadFloat();
						vertex.normal.z = stream.ReadFloat();
						break;
					case 3:
						vertex.texcoords.x = stream.ReadFloat();
						vertex.texcoords.y = stream.ReadFloat();
						break;
					case 7:
						for (uint8_t& index : vertex.boneindices) index = stream.ReadByte();
						break;
					case 8:
						// The engine's weights run 0 to 255, as the bytes do.
						for (int32_t k = 0; k < 4; ++k) (&vertex.boneweights.x)[k] = stream.ReadByte();
						break;
					default: break;
					}
					if (record == 0) break;
				}
				if (type == 7) mesh.SetSkinned(true);
				break;
			}
			case MODELCHUNK_INDICES:
			{
				if (!geometry) break;
				if (!parentmesh)
				{
					unknown();
					break;
				}
				if (size < 12) return ModelBaseChunksShort();
				const int32_t count = stream.ReadInt();
				stream.ReadInt();
				const int32_t type = stream.ReadInt();
				const int64_t width = type == 2 ? 1 : type == 3 || type == 4 ? 2 : type == 7 ? 4 : 0;
				if (count < 0 || int64_t(count) * std::max<int64_t>(width, 1) > size - 12) return ModelBaseChunksShort();
				if (count > 8000) asset.occlusionculling = true;
				Mesh& mesh = *parentmesh;
				mesh.indices.assign(size_t(count), 0);
				if (width == 0) break;
				for (uint32_t& index : mesh.indices) index = width == 1 ? stream.ReadByte() : width == 2 ? stream.ReadShort() : uint32_t(stream.ReadInt());
				break;
			}
			case MODELCHUNK_PROPERTIES:
			{
				if (size < 4) return ModelBaseChunksShort();
				const int32_t count = stream.ReadInt();
				if (!parent || count < 1) break;
				// Each line ends in one byte at least.
				if (int64_t(count) > (size - 4) / 2) return ModelBaseChunksShort();
				const auto entity = std::dynamic_pointer_cast<Entity>(parent);
				const bool named = parentmodel || std::dynamic_pointer_cast<Pivot>(parent);
				for (int32_t n = 0; n < count; ++n)
				{
					const std::string key = stream.ReadLine();
					const std::string value = stream.ReadLine();
					if (key == "name" && named) entity->name = WString(value);
					else if (key == "name" && parentbone) parentbone->name = WString(value);
					else if (key == "material" && parentmesh && !value.empty())
					{
						// A model read from a stream has the stream's path.
						const WString modelpath = asset.GetPath().empty() ? stream.path() : asset.GetPath();
						if (auto material = ModelBaseChunksMaterial(modelpath, WString(value))) parentmesh->SetMaterial(material);
					}
				}
				break;
			}
			case MODELCHUNK_KEYS:
			{
				if (size < 4) return ModelBaseChunksShort();
				const int32_t count = stream.ReadInt();
				asset.occlusionculling = true;
				if (count >= 1 && !parentbone)
				{
					unknown();
					break;
				}
				if (count >= 1)
				{
					if (int64_t(count) > (size - 4) / 64) return ModelBaseChunksShort();
					auto sequence = std::make_shared<Sequence>();
					sequence->keyframes.resize(size_t(count));
					// Sixty keys a second.
					sequence->length = float(count) * 0.016666668f;
					for (KeyFrame& key : sequence->keyframes)
					{
						const Mat4 m = ModelBaseChunksMatrix(stream);
						key.position = m.t.xyz();
						key.scale = parentbone->scale;
						key.rotation = m.GetQuaternion();
					}
					if (asset.version == 2) sequence->name = WString(stream.ReadString());
					parentbone->animations.push_back(sequence);
					// The skeleton is being built: no thread holds its mirrors yet.
					parentbone->animBone->sequences.push_back(sequence);
				}
				else if (asset.version == 2) stream.ReadString();
				break;
			}
			case MODELCHUNK_SURFACE:
				if (!geometry) break;
				if (!parentmodel)
				{
					unknown();
					break;
				}
				madeSurface = parentmodel->AddMesh(3, 0);
				made = madeSurface;
				break;
			default:
				unknown();
				break;
			}

			if (madeModel && !asset.model)
			{
				asset.model = madeModel;
				madeModel->isAssetRoot = true;
			}
			for (const auto& child : chunk.children)
			{
				if (!ModelBaseChunksRead(asset, context, *child, stream, made, flags, skeleton)) return false;
			}
			if (madeModel && madeModel->kids.size() > 1)
			{
				// The kids end in the opposite of file order, as if each had left and joined again
				// last first: one reversal, where leaving one by one searched the list each time.
				madeModel->ReverseKids();
			}
			if (madeSurface)
			{
				const size_t vertices = madeSurface->vertices.size();
				// A partial triangle at the end is never drawn; an index past the vertices must not
				// be followed.
				if (std::any_of(madeSurface->indices.begin(), madeSurface->indices.end(), [vertices](uint32_t i) { return i >= vertices; }))
				{
					Print(ModelsMessages::ChunkIndexPastVertices);
					return false;
				}
				madeSurface->UpdateBounds();
				madeSurface->UpdateTangents();
				madeSurface->Finalize();
			}
			if (madeModel)
			{
				madeModel->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
				// The bind pose is the pose the bones were stored in.
				if (madeModel->skeleton && madeModel->skeleton->root) madeModel->skeleton->FinishBindPose();
			}
			return true;
		}
	}

	bool ModelBase::ReadChunks(const Core::Chunk& chunk, const std::shared_ptr<Stream>& stream, const std::shared_ptr<Object>& parent, int32_t flags, const std::shared_ptr<Skeleton>& skeleton)
	{
		if (!stream) return false;
		ModelBaseChunksContext context;
		return ModelBaseChunksRead(*this, context, chunk, *stream, parent, flags, skeleton);
	}
}
