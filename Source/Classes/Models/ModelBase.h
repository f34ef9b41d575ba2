#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Assets/Asset.h"

struct lua_State;

namespace Orvex
{
	class Collider;
	class Entity;
	class Material;
	class Model;
	class Skeleton;
	class Texture;
	class World;

	namespace Core
	{
		class Chunk;
	}

	// The model asset: one model file read once and shared. A reader fills it with a template
	// hierarchy of models that no world holds; what a scene shows are its instances, which share
	// the template's meshes and hold the asset through their base. The parse tries the engine's
	// model readers in order, the readers of model plug-ins last.
	class ModelBase : public Asset
	{
	public:
		// Cleared by every load; what a reader sets here every new instance gets as its
		// occlusion-culling setting.
		bool occlusionculling = false;
		// The version of the legacy file being read.
		int32_t version = 0;
		// The file's own materials and textures, in load order; the asset keeps them alive.
		std::vector<std::shared_ptr<Material>> materials;
		std::vector<std::shared_ptr<Texture>> textures;
		// The root of the template hierarchy; empty until a reader sets it.
		std::shared_ptr<Entity> model;
		// GetCollider's cache: the triangle-mesh collider, then the convex hulls. Kept through
		// reloads.
		std::shared_ptr<Collider> colliders[2];

		ModelBase();
		// Prints "Deleting model" with the path when it has one.
		~ModelBase() override;

		// Lets go of the template, the materials and the textures.
		void Reset() override;
		// Reads the file at the asset's path (printing "Loading model"), gives the template the
		// collider of the ".phy" file beside it when there is one, then the level-of-detail
		// files beside it (path_LOD1.ext to path_LOD3.ext, up to the first missing one) unless
		// LOAD_NO_LODS. A missing or failing level file never fails the load.
		bool Reload(int32_t flags) override;
		// Hands the stream to each model reader in turn, rewinding after each that declines; the
		// first that accepts it and sets the template wins. The template is marked as an asset's.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// The template's geometry as one triangle mesh (convex false) or a hull per mesh, built from
		// the template and its kids at the first call and kept. The template keeps the collider it
		// had (the one its collider file gave it, or none). Null without geometry.
		virtual std::shared_ptr<Collider> GetCollider(bool convex);
		// A model asset cannot be copied: null.
		std::shared_ptr<Asset> Copy() override;

		// A new instance of the template in world (none when null), sharing its meshes, with
		// this asset as its base; null when the template is no model.
		std::shared_ptr<Model> Instantiate(const std::shared_ptr<World>& world);

		// One chunk of a legacy model file and, depth first, its children, read from stream into
		// entities, meshes, bones and sequences under parent (a model, bone or mesh; null for
		// none) with the current skeleton. The first model made becomes the template. False when
		// the file cannot be read: an unsupported version, or a chunk shorter than what it holds,
		// each with its "Error: " line but the version.
		virtual bool ReadChunks(const Core::Chunk& chunk, const std::shared_ptr<Stream>& stream, const std::shared_ptr<Object>& parent, int32_t flags, const std::shared_ptr<Skeleton>& skeleton);

		// "ModelBase" (a default constructor and "model") and "LoadModel" (world, path [, flags]).
		static void BindClass(lua_State* L);
	};
}
