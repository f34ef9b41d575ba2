#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "../Core/WString.h"
#include "../Math/Mat4.h"
#include "../Math/Vec2.h"
#include "../Math/Vec3.h"
#include "../Math/Vec4.h"
#include "Loader.h"

namespace Orvex
{
	class Bone;
	class Entity;
	class Material;
	class Mesh;
	class Model;
	class ModelBase;
	class Skeleton;
	class Stream;
	class Texture;

	namespace Core
	{
		// A texture reference of a material: the texture's index (-1 for none), its coordinate set
		// and its scale (the occlusion reference keeps its strength here).
		struct GLTFTextureReference
		{
			float scale = 1.0f;
			int32_t index = -1;
			int32_t texcoord = 0;
		};

		// A material as the file gives it, before it becomes an engine material. Transforms,
		// coordinate sets, scales, sheen, clearcoat and the cutoff are kept but not applied.
		struct GLTFMaterialRecord
		{
			static constexpr int32_t SLOTS = 16;
			Vec2 slotoffsets[SLOTS];
			Vec2 slotscales[SLOTS];
			int32_t slottexcoords[SLOTS] = {};
			bool unlit = false;
			bool specularglossiness = false;
			Vec4 basecolorfactor = Vec4(1.0f);
			float metallicfactor = 1.0f;
			float roughnessfactor = 1.0f;
			GLTFTextureReference basecolortexture, metallicroughnesstexture;
			float clearcoatfactor = 0.0f;
			float clearcoatroughness = 0.0f;
			Vec3 sheencolorfactor;
			float sheenroughnessfactor = 0.0f;
			GLTFTextureReference clearcoattexture;
			Vec4 diffusefactor = Vec4(1.0f);
			GLTFTextureReference diffusetexture, specularglossinesstexture;
			Vec3 specularfactor = Vec3(1.0f);
			float glossinessfactor = 1.0f;
			std::string name;
			Vec3 emissivefactor;
			std::string alphamode = "OPAQUE";
			bool doublesided = false;
			float alphacutoff = 1.0f;
			GLTFTextureReference normaltexture, emissivetexture, occlusiontexture;

			GLTFMaterialRecord();
		};

		// One vertex as read from a primitive, in the engine's convention (X mirrored). Tangents
		// are scaled by 127 and not mirrored, bone weights run 0 to 255.
		struct GLTFVertex
		{
			Vec3 position;
			Vec3 normal;
			Vec4 color = Vec4(1.0f);
			Vec2 texcoords[2];
			Vec3 tangent;
			Vec4 boneweights;
			uint8_t boneindices[4] = {0, 0, 0, 0};
		};

		// One primitive read and assembled: polygonsize 3 for triangles (winding already reversed),
		// 2 for lines, 1 for points. Left empty for compressed primitives.
		struct GLTFPrimitiveData
		{
			int32_t polygonsize = 3;
			std::vector<GLTFVertex> vertices;
			std::vector<uint32_t> indices;
			bool hasnormals = false;
			bool skinned = false;
			bool compressed = false;
		};

		// A node as the file gives it, its indices checked; its transform is still glTF's.
		struct GLTFNode
		{
			std::string name;
			int32_t mesh = -1;
			int32_t skin = -1;
			std::vector<int32_t> children;
			bool hasrotation = false, hastranslation = false, hasscale = false, hasmatrix = false;
			Vec4 rotation = Vec4(0.0f, 0.0f, 0.0f, 1.0f);
			Vec3 translation;
			Vec3 scale = Vec3(1.0f);
			float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		};

		// Which bone value an animation channel drives.
		enum GLTFChannelPath : int32_t
		{
			GLTF_PATH_TRANSLATION = 0,
			GLTF_PATH_ROTATION = 1,
			GLTF_PATH_SCALE = 2
		};

		// One channel of an animation as read: its node, what it drives and its keys (values as
		// the file gives them, still in glTF's space). A channel whose keys could not be read
		// keeps none but still counts its times towards the animation's length.
		struct GLTFChannel
		{
			int32_t node = -1;
			int32_t path = GLTF_PATH_TRANSLATION;
			std::vector<float> times;
			std::vector<Vec4> values;
			bool keys = false;
		};

		// An animation as read: its channels with keys, its duration (the latest time) and its
		// frames (the most times any channel has).
		struct GLTFAnimation
		{
			std::string name;
			std::vector<GLTFChannel> channels;
			float duration = 0.0f;
			int32_t frames = 0;
		};

		// Everything one load made, in the file's order: a texture per image (null when it did
		// not load), a material per material, and per glTF mesh a mesh per primitive. Primitives
		// that read the same accessors in the same mode share their data, and their mesh too
		// when they also share the material.
		struct GLTFContent
		{
			std::vector<std::shared_ptr<Texture>> textures;
			std::vector<std::shared_ptr<Material>> materials;
			std::vector<std::vector<std::shared_ptr<const GLTFPrimitiveData>>> primitives;
			std::vector<std::vector<std::shared_ptr<Mesh>>> meshes;
			// The turned-over copy of each triangle mesh, made when a mirrored node first uses it.
			std::map<const Mesh*, std::shared_ptr<Mesh>> flipped;
			std::string version, copyright, generator;
			std::vector<GLTFNode> nodes;
			// Each scene's root nodes; the default scene is the one at scene.
			std::vector<std::vector<int32_t>> scenes;
			int32_t scene = 0;
			// Each skin's joints, as node indices.
			std::vector<std::vector<int32_t>> skins;
			// Each skin's inverse bind matrices in the engine's space, one per joint; empty when
			// the file gives none or they were refused (each joint then takes the identity).
			std::vector<std::vector<Mat4>> skinmatrices;
			int32_t animations = 0;
			std::vector<GLTFAnimation> animationlist;

			// Made while the hierarchy is built: the node index of every model made from a node,
			// the meshes some node uses (in the order first used), those whose bone indices were
			// already turned into node indices, the global matrix of a single root, and the nodes
			// from the root down to the one being built.
			std::map<const Model*, int32_t> nodeindices;
			std::vector<std::shared_ptr<Mesh>> used;
			std::set<const Mesh*> usedset;
			std::set<const Mesh*> remapped;
			Mat4 rootmatrix;
			std::vector<int32_t> path;
			int64_t made = 0;
			// Vertices and indices made so far, read or copied, against the load's budget.
			int64_t vertices = 0;
			int64_t indices = 0;

			// Made while the skeleton is built: the bone of each node (empty for nodes without
			// an entity), the mirrored inverse bind matrix of each joint of the skin at hand, and
			// the meshes already posed by a skin.
			std::vector<std::shared_ptr<Bone>> bonetable;
			std::map<const Bone*, Mat4> inversebinds;
			std::set<const Mesh*> posed;
		};

		// Ends a load from any of its stages; the load prints the text (nothing when empty).
		struct GLTFLoadFailure
		{
			WString text;
		};

		// glTF 2.0 models, as a JSON file or a GLB container. X is mirrored into the engine's
		// space and triangle winding reversed. Every index, count and extent the file gives is
		// checked before anything is read or allocated for it; a failed check ends the load with
		// an "Error: " line naming the record.
		class GLTFModelLoader : public Loader
		{
		public:
			// How deep a hierarchy may nest, and how many models a file may make per node (a node
			// under two parents is made twice, so shared children could multiply without end).
			static constexpr int32_t MAXNODEDEPTH = 256;
			static constexpr int64_t MAXMODELSPERNODE = 16;
			// Vertices and indices one load may make, counting every copy: the largest real files
			// hold a few million of each, while a file of a few megabytes could otherwise ask for
			// gigabytes by naming one large accessor from many places.
			static constexpr int64_t MAXVERTICES = int64_t(1) << 24;
			static constexpr int64_t MAXINDICES = int64_t(1) << 26;

			GLTFModelLoader();

			// Reads the file, builds the default scene's models and sets the asset's model.
			bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags) override;
			// The load up to the scene hierarchy: textures, materials and meshes into the content,
			// textures and materials also into the asset. False, after its message, on failure.
			bool Read(std::shared_ptr<Stream> stream, ModelBase& asset, int32_t flags, GLTFContent& content);
			// The rest of the load: the default scene's models, empty models removed and skinned
			// files merged, the used meshes handed to the renderer. False, after its message, when
			// no model could be made.
			bool Build(ModelBase& asset, int32_t flags, GLTFContent& content);
			// Reads a texture reference's KHR_texture_transform into the record's slot.
			virtual void LoadTextureTransform(GLTFMaterialRecord& material, const nlohmann::json& extensions, int32_t slot);
			// One node and its subtree as models under parent (none for the top), transforms in
			// the engine's convention. Throws GLTFLoadFailure.
			virtual std::shared_ptr<Model> LoadNode(const WString& indent, GLTFContent& content, int32_t node, const std::shared_ptr<Model>& parent, int32_t flags);
			// Detaches, from the bottom up, the models under model that hold neither kids nor meshes.
			virtual void RemoveEmptyModels(const std::shared_ptr<Model>& model);
			// The bone of entity under parent (the root bone when parent is null) and, below it,
			// those of its kids. The meshes of a model whose node has no skin move to the root
			// model, bound whole to the bone.
			virtual void LoadBone(GLTFContent& content, const std::shared_ptr<Skeleton>& skeleton, const std::shared_ptr<Model>& root, const std::shared_ptr<Entity>& entity, const std::shared_ptr<Bone>& parent);
			// Poses the model's meshes, when its node uses skin skin, in the skin's bind pose, into
			// the space their bones' matrices describe.
			virtual void LoadSkin(GLTFContent& content, const std::shared_ptr<Model>& root, const std::shared_ptr<Model>& model, int32_t skin);
			// The skeleton of a file with skins or animations: bones, bind pose, skinned meshes
			// and a sequence per bone and animation.
			virtual void BuildSkeleton(GLTFContent& content, const std::shared_ptr<Model>& root);
		};

		// Charges what a record makes against the load's budget; past it the load ends with an
		// "Error: " line naming the record. Throws GLTFLoadFailure.
		void GLTFChargeGeometry(GLTFContent& content, int64_t vertices, int64_t indices, const char16_t* kind, int64_t index);

		// The file's column-major matrix as the engine's rows, mirrored in X: m1, m2, m4, m8 and
		// m12 negated, the last column 0, 0, 0, 1.
		Mat4 GLTFMirroredMatrix(const float* m);

		// The mesh of an assembled primitive: every attribute the file gave, normals made from the
		// faces when it gave none, tangents from the first texture set, skinned when any vertex
		// has a weight.
		std::shared_ptr<Mesh> CreateGLTFMesh(const GLTFPrimitiveData& primitive);
		// The primitive's mesh as a node of that handedness uses it: the plain one, or for a
		// mirrored node the copy whose triangles are turned back over, made on first need.
		std::shared_ptr<Mesh> GLTFNodeMesh(GLTFContent& content, int32_t mesh, int32_t primitive, bool mirrored);
	}
}
