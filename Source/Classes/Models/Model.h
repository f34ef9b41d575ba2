#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Entities/Entity.h"

struct lua_State;

namespace Orvex
{
	class Lod;
	class Mesh;
	class ModelBase;
	class Skeleton;

	namespace Render
	{
		class RenderModel;
	}

	// The entity kind that shows geometry: levels of detail, each an ordered list of shared
	// meshes, level 0 the most detailed. Its render twin is a render model, whose culling twin
	// picks the level a camera draws: level i up to loddistance x 2^i, the last one beyond.
	// Main thread only; every render-side change is posted to the twin.
	class Model : public Entity
	{
	public:
		using Entity::Copy;
		using Entity::Instantiate;

		float loddistance = 10.0f;
		std::shared_ptr<Skeleton> skeleton;
		// The asset the model was instantiated from; instances share it, copies have none.
		std::shared_ptr<ModelBase> base;
		// Collision reports take their material from the level-0 mesh the contact names.
		bool meshcollisionmaterials = false;
		// Never shared with another model; the meshes in them may be.
		std::vector<std::shared_ptr<Lod>> lods;

		// Use CreateModel.
		Model();
		~Model() override;

		// Merges this model's meshes, carried into target's space, into target's levels of the
		// same index; the kids pass target on. This model is left as it was.
		void CollapseInto(const std::shared_ptr<Model>& target) override;
		// Every mesh of every level, then the kids when recursive.
		void SetMaterial(const std::shared_ptr<Material>& material, bool recursive = false) override;
		// The local bounds enclose the meshes of level 0 (a model without any has the entity's).
		void UpdateBounds(int32_t flags) override;
		// With pick mode 2 the meshes of level 0 in their order, swept by radius carried into the
		// model's space; then the entity's pick of the kids, which only replace a nearer hit.
		// Other modes, or no mesh, take the entity's pick.
		bool Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
			std::shared_ptr<Object> extra) override;
		// Scales every distinct mesh's vertices by the local scale (meshes shared with other models
		// change for them too), refreshes their bounds and GPU copies and the model's bounds, then
		// bakes the scale into the kids as every entity does.
		void ApplyScale() override;
		// A copy holds copies of the meshes; an instance the same meshes and the same asset.
		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;

		// The "model" object ("path" of a model file, "isLimb", "lods") before the entity's
		// members. Meshes of models made in code go into the scene's table, unless
		// SAVE_SKIP_MESHES, which (like file models and limbs) refers to their materials only.
		bool Save(nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags) override;
		// The levels of a model made in code from the scene's meshes, then the entity's members.
		bool Load(const nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags) override;
		// The entity's node with one glTF mesh of level 0's triangle and quad meshes (quads as
		// triangle pairs marked with the "ORVEX_triangle_quads" extension), their data appended
		// to binary at 4-byte boundaries.
		bool SaveGLTFNode(nlohmann::json& document, int32_t flags, const std::shared_ptr<Stream>& binary, nlohmann::json& extra) override;
		// Writes the model and its kids to one file of the type the extension names: "gltf" and
		// "glb" (the glTF export), "obj" (with an MTL file for its materials), or any extension a
		// loaded plug-in saves models to. Prints "Saving model" unless SAVE_QUIET.
		virtual bool Save(const WString& path, int32_t flags = 0);

		// Fills a freshly made model from this one: its meshes (copies when deep, else the same
		// meshes and asset), the level distance and the entity's state. An empty level at the end
		// has no counterpart in target.
		virtual void CopyInto(const std::shared_ptr<Model>& target, bool deep);
		// Every mesh regrouped to the polygon size where it can be (triangles to quads and back);
		// the others are kept as they are.
		virtual void ConvertPolygons(int32_t polygonsize, bool recursive);
		// Leaves one empty level.
		virtual void Clear();
		// Leaves the old skeleton (its attachments of this model go), joins the new one's users
		// and gives the render twin its skeleton.
		virtual void SetSkeleton(const std::shared_ptr<Skeleton>& skeleton);
		// Queues a playing request, stamped with the world's time, for the skeleton's mirror; it
		// runs at the next render. Nothing without a skeleton or world, or for a sequence the root
		// bone does not have. speed multiplies the sequence's own (for ANIMATION_STOP it is the
		// frame held); blend is the fade-in in milliseconds.
		virtual void Animate(int32_t sequence, float speed = 1.0f, int32_t blend = 250, int32_t mode = 0);
		// False when no sequence has the name; true when one has, queued or not.
		virtual bool Animate(const WString& name, float speed = 1.0f, int32_t blend = 250, int32_t mode = 0);
		// The root bone's first sequence of that name in any letter case, or -1.
		virtual int32_t FindAnimation(const WString& name) const;
		virtual int32_t CountAnimations() const;
		// The same distance posts nothing and leaves the kids alone; a new one reaches every kid
		// that is a model.
		virtual void SetLodDistance(float distance);
		virtual float GetLodDistance() const;
		// Every mesh of every level; nothing is finalised.
		virtual void Flip();
		// Appends the other model's level 0 as a new level, sharing its meshes, and does the same
		// down the kids, pairing them by index. -1, with a printed line, when it has no level or
		// its kid count differs.
		virtual int32_t AddLod(const std::shared_ptr<Model>& lodmodel);
		// Index of the new, empty level.
		virtual int32_t AddLod();
		// Adds the levels up to lod and registers the mesh there with the twin. A negative level
		// or a null mesh adds nothing.
		virtual void AddMesh(const std::shared_ptr<Mesh>& mesh, int32_t lod);
		// A new empty mesh of that polygon size (1 to 4) at that level; null for other sizes or a
		// negative level.
		virtual std::shared_ptr<Mesh> AddMesh(int32_t polygonsize, int32_t lod);
		// The first mesh of the level with that very material (null matching null), polygon size
		// and skinned flag.
		virtual std::shared_ptr<Mesh> FindMesh(const std::shared_ptr<Material>& material, int32_t lod, int32_t polygonsize, bool skinned);
		// Merges this model's meshes and its whole subtree's into one mesh per level, material,
		// polygon size and skinned flag, then unparents the kids, keeping their place in the world.
		virtual void Collapse();

		// 0 no collider; 1 the asset's triangle-mesh collider, 2 its convex hulls. Nothing for other
		// kinds, without an asset or when the asset has no geometry.
		virtual void SetColliderKind(int32_t kind);
		// The mesh operation on every mesh of every level, each finalised; with recursive the same
		// down every kid that is a model (other kids end the walk).
		virtual void UpdateNormals(bool recursive = false);
		virtual void UpdateTangents(bool recursive = false);
		virtual void UpdateEdgeFlags(bool recursive = false);
		// On every mesh of every level, then the bounds and the place in the octree anew. Degrees.
		virtual void TranslateGeometry(float x, float y, float z);
		virtual void RotateGeometry(float pitch, float yaw, float roll);
		virtual void ScaleGeometry(float x, float y, float z);

		std::shared_ptr<ModelBase> GetBase() const;
		std::shared_ptr<Render::RenderModel> GetRenderModel() const;

		// "ModelClass" and the globals "CreateModel", "Model" and "ANIMATION_*".
		static void BindClass(lua_State* L);
	};

	// A model with one empty level in world (none when null), in the world's entity list, queued
	// for its octree placement and its twin joined to the world's render side.
	std::shared_ptr<Model> CreateModel(const std::shared_ptr<World>& world);
}
