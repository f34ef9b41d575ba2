#pragma once

#include <cstdint>
#include <memory>

#include "../Core/WString.h"
#include "../Entities/Entity.h"
#include "../Math/iVec2.h"
#include "../Math/iVec4.h"

struct lua_State;

namespace Orvex
{
	class Font;
	class Mesh;
	class Stream;

	namespace Render
	{
		class RenderModel;
	}

	// A flat mesh in the entity's XY plane, in pixels, with an unlit material: a rectangle (filled
	// or outlined, square or rounded corners), an image at its texture's size, or a line of text.
	// Interfaces in a world draw their blocks and labels with sprites.
	class Sprite : public Entity
	{
	public:
		using Entity::Copy;
		using Entity::Instantiate;

		// As given to CreateSprite, truncated; (0, 0) otherwise.
		iVec2 size;
		// The text of a text sprite, untranslated.
		WString text;
		float radius = 0.0f;
		// Kept for callers that pair two values with a sprite; nothing reads it.
		iVec2 pair;
		// Every sprite made counts one up, copies and temporary ones included.
		int64_t id = 0;
		float fontheight = 0.0f;
		// 0 left, 1 centred, 2 right.
		int32_t alignment = 0;
		// Line spacing of a text sprite, in line heights.
		float spacing = 0.0f;
		int32_t fontsize = 0;
		std::shared_ptr<Font> font;
		std::shared_ptr<Mesh> mesh;

		Sprite();
		~Sprite() override;

		void SetMaterial(const std::shared_ptr<Material>& material, bool recursive = false) override;
		// With pick mode 2, the mesh is hit in the sprite's own space (the radius measured in
		// global units) unless its material is not pickable or the sprite's collision type does
		// not collide with itself in its world; with closest, nearer kids may then take the hit.
		// Otherwise, and on a miss, the entity's pick.
		bool Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
			std::shared_ptr<Object> extra) override;
		void UpdateBounds(int32_t flags) override;
		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;

		// Only what lies inside the region (render-target pixels) is drawn.
		virtual void SetClipRegion(const iVec4& region);
		// Rebuilds the text quads; the mesh is kept while the new text needs no more vertices.
		virtual void SetText(const WString& newtext);
		virtual void SetPair(int32_t y, int32_t x);

		std::shared_ptr<Render::RenderModel> GetRenderModel() const;

		// The script type "Sprite", made bare (no mesh) by its constructor, with "SetClipRegion".
		static void BindClass(lua_State* L);

	private:
		std::shared_ptr<Entity> Duplicate(const std::shared_ptr<World>& world, bool deep);
		// What every factory ends with: the node joins the world's render world and draws the mesh.
		void PostSetup(const std::shared_ptr<World>& world);

		friend std::shared_ptr<Sprite> CreateSprite(const std::shared_ptr<World>&, float, float, bool, float);
		friend std::shared_ptr<Sprite> CreateTextSprite(const std::shared_ptr<World>&, const std::shared_ptr<Font>&, const WString&, int32_t, int32_t, float);
	};

	// Null for a text whose font cannot make the size, or an image that does not load. A null font
	// raises "Font is NULL".
	std::shared_ptr<Sprite> CreateSprite(const std::shared_ptr<World>& world, float width, float height, bool outline = false, float radius = 0.0f);
	std::shared_ptr<Sprite> CreateTextSprite(const std::shared_ptr<World>& world, const std::shared_ptr<Font>& font, const WString& text, int32_t size, int32_t alignment = 0, float spacing = 1.0f);
	std::shared_ptr<Sprite> LoadSprite(const std::shared_ptr<World>& world, const WString& path, int32_t flags = 0);
	std::shared_ptr<Sprite> LoadSprite(const std::shared_ptr<World>& world, std::shared_ptr<Stream> stream, int32_t flags = 0);
}
