#include "Widget.h"

#include "../Assets/Font.h"
#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Entities/World.h"
#include "../Models/Mesh.h"
#include "../Models/Sprite.h"
#include "../Pixmap/Pixmap.h"
#include "Interface.h"
#include "SpritePlacement.h"

// A widget of an interface drawn into a world shows each of its blocks as a sprite of that world:
// made when first needed, then kept and only moved, recoloured, re-textured or re-clipped.

namespace Orvex
{
	namespace
	{
		std::shared_ptr<Texture> WidgetSpritesTexture(const std::shared_ptr<Material>& material)
		{
			return material ? material->GetTexture(0) : nullptr;
		}

		// Whether a block's kept sprite no longer fits it and is made again: a rectangle of another
		// size, corner radius or fill, or a sprite of the other kind. Text sprites take new text in
		// place; another pixel size needs the atlas of that size, so a new sprite.
		bool WidgetSpritesStale(const Sprite& sprite, const WidgetBlock& block, int32_t textpixels)
		{
			if (block.istext) return sprite.font == nullptr || sprite.fontsize != textpixels;
			if (sprite.font != nullptr) return true;
			const bool outline = sprite.mesh && sprite.mesh->polygonvertices == 2;
			return sprite.size != block.size || sprite.radius != SpritePlacement::Radius(block) || outline != block.wireframe;
		}
	}

	void Widget::UpdateSprites()
	{
		const auto hideFrom = [this](std::size_t first) {
			for (std::size_t n = first; n < sprites.size(); ++n)
			{
				if (sprites[n]) sprites[n]->SetHidden(true);
			}
		};
		if (sprites.size() < blocks.size()) sprites.resize(blocks.size());
		hideFrom(blocks.size());
		// An empty visible rectangle leaves the sprites as they are.
		if (visiblerect.z == 0 || visiblerect.w == 0) return;
		Draw(0, 0, size.x, size.y);
		// Drawing may have added blocks.
		if (sprites.size() < blocks.size()) sprites.resize(blocks.size());
		hideFrom(blocks.size());
		if (GetHidden(true))
		{
			hideFrom(0);
			return;
		}
		const std::shared_ptr<Interface> owner = ui.lock();
		if (!owner || !owner->world) return;
		const std::shared_ptr<World>& world = owner->world;
		const int32_t textpixels = SpritePlacement::TextPixels(fontscale, owner->scale);
		const iVec2 at = GetPosition(true);
		const iVec4 clip = SpritePlacement::ClipRegion(visiblerect, at);

		for (std::size_t n = 0; n < blocks.size(); ++n)
		{
			WidgetBlock& block = blocks[n];
			std::shared_ptr<Sprite>& sprite = sprites[n];
			if (block.hidden)
			{
				if (sprite) sprite->SetHidden(true);
				continue;
			}
			if (sprite && WidgetSpritesStale(*sprite, block, textpixels)) sprite.reset();
			if (sprite && block.istext && sprite->text != block.text) sprite->SetText(block.text);

			if (!sprite && !block.istext)
			{
				sprite = CreateSprite(world, float(block.size.x), float(block.size.y), block.wireframe, SpritePlacement::Radius(block));
				if (block.pixmap && !block.texture) block.texture = block.pixmap->GetTexture(block.filter);
				sprite->mesh->SetMaterial(owner->GetBlockMaterial(block.texture, SpritePlacement::Transparent(block, block.texture != nullptr)));
			}
			else if (!sprite && !block.text.empty() && owner->font)
			{
				// Null when the font cannot make the size: the block then shows nothing.
				sprite = CreateTextSprite(world, owner->font, block.text, textpixels, 0, 1.5f);
				if (sprite) sprite->mesh->SetMaterial(owner->GetBlockMaterial(WidgetSpritesTexture(sprite->mesh->GetMaterial()), true));
			}
			if (!sprite) continue;
			sprite->SetHidden(false);

			iVec2 textsize;
			if (block.istext) textsize = iVec2(owner->GetTextWidth(nullptr, fontscale, block.text, 0), owner->GetTextHeight(nullptr, fontscale, 0));
			const Vec2 place = SpritePlacement::Position(block, at, owner->size.y, textsize);
			const Vec3 current = sprite->GetPosition(false);
			const Vec3 wanted(place.x, place.y, current.z);
			if (wanted != current)
			{
				sprite->SetPosition(wanted, false);
				sprite->Sync();
			}
			if (!block.istext)
			{
				if (block.pixmap && !block.texture) block.texture = block.pixmap->GetTexture(block.filter);
				// The colour's alpha decides blending as much as the texture does.
				const std::shared_ptr<Material> material = owner->GetBlockMaterial(block.texture, SpritePlacement::Transparent(block, block.texture != nullptr));
				if (sprite->mesh->GetMaterial() != material) sprite->mesh->SetMaterial(material);
			}
			if (sprite->GetRenderLayers() != owner->renderlayers) sprite->SetRenderLayers(owner->renderlayers);
			const Vec4 color = SpritePlacement::Color(block);
			if (color != sprite->GetColor())
			{
				sprite->SetColor(color, false);
				sprite->Sync();
			}
			sprite->SetClipRegion(clip);
			sprite->Sync();
		}
	}

	void Widget::UpdateBlockDepth(bool recursive)
	{
		const std::shared_ptr<Interface> owner = ui.lock();
		if (!owner) return;
		bool first = true;
		for (std::size_t n = 0; n < blocks.size() && n < sprites.size(); ++n)
		{
			const std::shared_ptr<Sprite>& sprite = sprites[n];
			if (!sprite) continue;
			const float z = SpritePlacement::Depth(++owner->spritecounter);
			if (first) firstblockdepth = z;
			first = false;
			const Vec3 at = sprite->GetPosition(false);
			if (at.z == z) continue;
			sprite->SetPosition(Vec3(at.x, at.y, z), false);
			sprite->Sync();
		}
		if (!recursive) return;
		for (const auto& kid : std::vector<std::shared_ptr<Widget>>(kids)) kid->UpdateBlockDepth(true);
	}
}
