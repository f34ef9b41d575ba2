/*
 * Builds the flat meshes shown as sprites and keeps their render twins in step. The factories make
 * a Sprite, have its mesh filled, give the mesh a material shared through a weak cache, post world
 * and mesh to the render node, and only then join the world. Geometry has to come before the
 * bounds, which are read from the mesh, and the mesh before PostSetup, which posts its twin.
 * SetText lays out a throwaway sprite and takes over its quads.
 */
#include "Sprite.h"

#include <map>

#include "../Assets/Font.h"
#include "../Assets/Material.h"
#include "../Assets/ShaderFamily.h"
#include "../Assets/Texture.h"
#include "../Core/Language.h"
#include "../Entities/World.h"
#include "../Files/Print.h"
#include "../Rendering/Render/RenderModel.h"
#include "../Rendering/Culling/CullingNode.h"
#include "../Rendering/Render/RenderMesh.h"
#include "../Scripting/ScriptBinding.h"
#include "Mesh.h"
#include "ModelsMessages.h"
#include "SpriteGeometry.h"
#include "Vertex.h"

namespace Orvex
{
	namespace
	{
		using SpriteMaterials = std::map<std::weak_ptr<Texture>, std::weak_ptr<Material>, std::owner_less<std::weak_ptr<Texture>>>;

		// The materials sprites share: one for plain rectangles, one per font atlas, one per
		// image. Held weakly, so a material lives while a mesh uses it.
		struct SpriteMaterialCache
		{
			std::weak_ptr<Material> plain;
			// Keyed by owner, not address: an entry keeps its place after its texture dies, and a
			// later texture at the same address does not match it.
			SpriteMaterials text;
			SpriteMaterials image;
		};

		SpriteMaterialCache& SpriteCache()
		{
			static SpriteMaterialCache cache;
			return cache;
		}

		// The first id is 1. The counter has no lock, so sprites have to be constructed on one
		// thread.
		int64_t SpriteNextId()
		{
			static int64_t counter = 0;
			return ++counter;
		}

		std::shared_ptr<Material> SpriteUnlitMaterial()
		{
			auto material = CreateMaterial();
			material->SetShaderFamily(LoadShaderFamily(u"Shaders/unlit.json"));
			material->SetCastShadows(false);
			return material;
		}

		std::shared_ptr<Material> SpritePlainMaterial()
		{
			std::weak_ptr<Material>& cached = SpriteCache().plain;
			if (auto material = cached.lock()) return material;
			auto material = SpriteUnlitMaterial();
			// Plain rectangles are not picked.
			material->SetPickMode(false);
			cached = material;
			return material;
		}

		// Makes the material on a miss or once its last user has let it go. The transparent flag
		// counts only at that moment; text and images use separate maps, so neither gets the
		// other's setting.
		std::shared_ptr<Material> SpriteTextureMaterial(SpriteMaterials& cache, const std::shared_ptr<Texture>& texture, bool transparent)
		{
			std::weak_ptr<Material>& cached = cache[texture];
			if (auto material = cached.lock()) return material;
			auto material = SpriteUnlitMaterial();
			material->SetTexture(texture, 0);
			if (transparent) material->SetTransparent(true);
			cached = material;
			return material;
		}

		// With a null world the sprite joins no list and no octree, which SetText relies on for
		// its temporary sprite.
		void SpritePlace(const std::shared_ptr<Sprite>& sprite, const std::shared_ptr<World>& world)
		{
			sprite->world = world;
			if (!world) return;
			world->entities.push_back(sprite);
			sprite->UpdateOctree(false);
		}
	}

	Sprite::Sprite()
	{
		classname = "Sprite";
		id = SpriteNextId();
		isRenderable = true;
		renderableCount = 1;
		auto twin = std::make_shared<Render::RenderModel>();
		// Written before any other thread has seen the twins.
		twin->twinValue = 1;
		twin->cullingTwin->activeCount = 1;
		renderNode = std::move(twin);
	}

	Sprite::~Sprite() = default;

	// Needs the mesh in place. The closures hold the render node by shared pointer and never the
	// sprite, so the sprite may go before they run.
	void Sprite::PostSetup(const std::shared_ptr<World>& where)
	{
		const std::shared_ptr<Render::RenderModel> node = GetRenderModel();
		if (where) PostRender([node, renderworld = where->renderWorld] { node->SetWorld(renderworld); });
		PostRender([node, twin = mesh->rendermesh] { node->AddMesh(twin, 0); });
	}

	std::shared_ptr<Render::RenderModel> Sprite::GetRenderModel() const
	{
		auto twin = std::dynamic_pointer_cast<Render::RenderModel>(renderNode);
		Assert(twin != nullptr);
		return twin;
	}

	// Sprites that share the mesh through Instantiate change with it. A sprite without a mesh
	// asserts.
	void Sprite::SetMaterial(const std::shared_ptr<Material>& material, bool recursive)
	{
		Assert(mesh != nullptr);
		mesh->SetMaterial(material);
		Entity::SetMaterial(material, recursive);
	}

	// The local box is the mesh's, so the mesh's own bounds must be current first. The local flag
	// is then cleared to leave the base the rest; the comparison counts on the other flags having
	// larger values.
	void Sprite::UpdateBounds(int32_t flags)
	{
		if ((flags & BOUNDS_LOCAL) != 0)
		{
			Assert(mesh != nullptr);
			localBounds = mesh->bounds;
			PostRender([node = renderNode, box = localBounds] { node->SetBounds(box, 2); });
		}
		if (flags > BOUNDS_LOCAL) Entity::UpdateBounds(flags & ~BOUNDS_LOCAL);
	}

	void Sprite::SetClipRegion(const iVec4& region)
	{
		PostRender([node = renderNode, region] { node->SetClipRegion(true, region); });
	}

	// The arguments come y first: SetPair(3, 7) stores iVec2(7, 3).
	void Sprite::SetPair(int32_t y, int32_t x)
	{
		pair = iVec2(x, y);
	}

	// Takes the new mesh or overwrites the old vertices. At 4 vertices a character, "Hi" (8) to
	// "Hello" (20) swaps the mesh; going back to "Hi" rewrites 8, folds the other 12, and the mesh
	// keeps its 20.
	void Sprite::SetText(const WString& newtext)
	{
		if (newtext == text || font == nullptr) return;
		Assert(mesh != nullptr);
		std::shared_ptr<Sprite> made = CreateTextSprite(nullptr, font, newtext, fontsize, alignment, spacing);
		// The font has no atlas at this size: the old text stays.
		if (made == nullptr) return;
		// Keeps a material set by the caller instead of the font's shared one.
		made->mesh->SetMaterial(mesh->GetMaterial());
		if (mesh->CountVertices() < made->mesh->CountVertices())
		{
			mesh = made->mesh;
			PostRender([node = GetRenderModel(), twin = mesh->rendermesh] {
				node->ClearMeshes();
				node->AddMesh(twin, 0);
			});
		}
		else
		{
			// The same quads of the same index pattern: the spare ones fold to the origin.
			const std::vector<Vertex>& fresh = made->mesh->vertices;
			std::copy(fresh.begin(), fresh.end(), mesh->vertices.begin());
			for (std::size_t n = fresh.size(); n < mesh->vertices.size(); ++n) mesh->vertices[n].position = Vec3();
			mesh->Finalize();
			mesh->ClearCollider();
		}
		// Kept as given, not translated, so passing the same string again returns early.
		text = newtext;
		InvalidateRecursiveBounds();
		UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		UpdateOctree(false);
	}

	std::shared_ptr<Entity> Sprite::Duplicate(const std::shared_ptr<World>& where, bool deep)
	{
		Assert(where != nullptr);
		Assert(mesh != nullptr);
		auto made = std::make_shared<Sprite>();
		made->world = where;
		// With a shared mesh, vertices or a material changed through one sprite show in the other.
		made->mesh = deep ? mesh->Copy() : mesh;
		made->fontheight = fontheight;
		made->fontsize = fontsize;
		made->alignment = alignment;
		made->spacing = spacing;
		made->PostRender([node = made->GetRenderModel(), renderworld = where->renderWorld, twin = made->mesh->rendermesh] {
			node->SetWorld(renderworld);
			node->ClearMeshes();
			node->AddMesh(twin, 0);
		});
		std::shared_ptr<Entity> target = made;
		CopyProperties(target, deep);
		made->text = text;
		made->font = font;
		where->entities.push_back(made);
		made->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		made->UpdateMatrix();
		made->UpdateOctree(false);
		return made;
	}

	std::shared_ptr<Entity> Sprite::Copy(const std::shared_ptr<World>& where, bool, bool)
	{
		return Duplicate(where, true);
	}

	std::shared_ptr<Entity> Sprite::Instantiate(const std::shared_ptr<World>& where, bool, bool)
	{
		return Duplicate(where, false);
	}

	std::shared_ptr<Sprite> CreateSprite(const std::shared_ptr<World>& world, float width, float height, bool outline, float radius)
	{
		auto sprite = std::make_shared<Sprite>();
		// Only this field is truncated: a width of 10.7 gives size 10, while square corners still
		// reach x = 10.7.
		sprite->size = iVec2(int32_t(width), int32_t(height));
		sprite->radius = radius;
		// 2 vertices a primitive for segments, 3 for triangles; BuildSpriteRectangle must get the
		// same outline flag to add matching primitives.
		sprite->mesh = CreateMesh(outline ? 2 : 3, {}, {});
		sprite->world = world;
		BuildSpriteRectangle(*sprite->mesh, width, height, outline, radius);
		sprite->localBounds = sprite->mesh->bounds;
		sprite->mesh->Finalize();
		sprite->UpdateMatrix();
		sprite->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		sprite->mesh->SetMaterial(SpritePlainMaterial());
		sprite->PostSetup(world);
		SpritePlace(sprite, world);
		return sprite;
	}

	std::shared_ptr<Sprite> CreateTextSprite(const std::shared_ptr<World>& world, const std::shared_ptr<Font>& font, const WString& text, int32_t size, int32_t alignment, float spacing)
	{
		if (font == nullptr) RuntimeError(ModelsMessages::FontIsNull);
		const std::shared_ptr<Language> language = GetLanguage();
		const WString shown = language ? language->Translate(text) : text;
		const std::shared_ptr<Texture> atlas = font->GetAtlas(size);
		// Left before a sprite is constructed, so no id is used up.
		if (atlas == nullptr) return nullptr;
		auto sprite = std::make_shared<Sprite>();
		sprite->world = world;
		sprite->mesh = CreateMesh(3, {}, {});
		sprite->mesh->SetMaterial(SpriteTextureMaterial(SpriteCache().text, atlas, true));
		BuildSpriteText(*sprite->mesh, *font, shown, size, alignment, iVec2(atlas->GetWidth(), atlas->GetHeight()), spacing);
		sprite->text = shown;
		sprite->fontheight = float(size);
		sprite->fontsize = size;
		sprite->alignment = alignment;
		sprite->spacing = spacing;
		sprite->font = font;
		sprite->mesh->UpdateBounds();
		sprite->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		sprite->mesh->Finalize();
		sprite->UpdateMatrix();
		sprite->PostSetup(world);
		SpritePlace(sprite, world);
		return sprite;
	}

	std::shared_ptr<Sprite> LoadSprite(const std::shared_ptr<World>& world, const WString& path, int32_t flags)
	{
		const std::shared_ptr<Texture> texture = LoadTexture(path, flags);
		if (texture == nullptr) return nullptr;
		auto sprite = CreateSprite(world, float(texture->GetWidth()), float(texture->GetHeight()), false, 0.0f);
		// Replaces the plain, unpickable material CreateSprite has just set. A 256 x 64 texture
		// gives a 256 x 64 rectangle whose coordinates span the whole image.
		sprite->mesh->SetMaterial(SpriteTextureMaterial(SpriteCache().image, texture, false));
		return sprite;
	}

	// Uses the same cache as the path overload. The key is the texture object, so two loads share
	// a material only when LoadTexture returns the same texture.
	std::shared_ptr<Sprite> LoadSprite(const std::shared_ptr<World>& world, std::shared_ptr<Stream> stream, int32_t flags)
	{
		const std::shared_ptr<Texture> texture = LoadTexture(std::move(stream), flags);
		if (texture == nullptr) return nullptr;
		auto sprite = CreateSprite(world, float(texture->GetWidth()), float(texture->GetHeight()), false, 0.0f);
		sprite->mesh->SetMaterial(SpriteTextureMaterial(SpriteCache().image, texture, false));
		return sprite;
	}

	namespace
	{
		// Goes through the virtual, so an override in a derived class also runs from script.
		void SpriteBindingSetClipRegion(Sprite& sprite, const iVec4& region)
		{
			sprite.SetClipRegion(region);
		}
	}

	void Sprite::BindClass(lua_State* L)
	{
		Script::Usertype<Sprite> type(L, "Sprite");
		type.Base<Entity>().Base<Object>();
		type.Constructors<Sprite()>();
		type.Method<&SpriteBindingSetClipRegion>("SetClipRegion");
	}
}
