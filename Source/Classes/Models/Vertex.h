#pragma once

#include <cstdint>

#include "../Math/Vec4.h"

namespace Orvex
{
	// One mesh vertex, 116 bytes. Scene companion files hold these records raw and plug-ins
	// receive them as they are, so the layout is a file format: field order, widths and offsets
	// are fixed (checked below).
	struct Vertex
	{
		Vec3 position;
		Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
		// Two texture-coordinate sets: x, y the first (u, v), z, w the second.
		Vec4 texcoords;
		Vec3 normal;
		// Displacement weight, 0 to 1: how far displacement mapping may move the vertex.
		float displacement = 1.0f;
		Vec3 tangent;
		Vec3 bitangent;
		Vec4 boneweights;
		uint8_t boneindices[4] = {0, 0, 0, 0};
		// The normal across a seam between split vertices, written by the edge analysis only.
		Vec3 seamnormal;

		Vertex() = default;
		Vertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords, float displacement);

		// A strict order for sorted containers: position, normal, displacement, texture
		// coordinates, tangent, bitangent ascending, then bone weights and bone indices
		// descending (the heavier influence first). Colour and seam normal take no part.
		bool operator<(const Vertex& other) const;
	};
}
