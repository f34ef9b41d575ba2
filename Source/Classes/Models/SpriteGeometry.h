#pragma once

#include <cstdint>

#include "../Core/WString.h"
#include "../Math/iVec2.h"

namespace Orvex
{
	class Font;
	class Mesh;

	// The flat meshes sprites show, in pixels in their local XY plane (y up, z 0).

	// A rectangle of width x height: filled (a mesh of triangles) or a line outline (a mesh of
	// segments), with corners rounded for a radius of 2 or more. Ends with the bounds updated (and
	// the tangents, for square corners).
	void BuildSpriteRectangle(Mesh& mesh, float width, float height, bool outline, float radius);

	// One textured quad per character of the text in the font at the size, lines split at line
	// feeds and aligned left (0), centred (1) or right (2). The first line stands on the baseline
	// y = 0, line k on y = -k x spacing x the font's height, so a spacing of 1.5 stacks lines one
	// line height apart. The font's size must be prepared; atlas is its atlas's size in texels.
	void BuildSpriteText(Mesh& mesh, Font& font, const WString& text, int32_t size, int32_t alignment, iVec2 atlas, float spacing);
}
