#pragma once

#include <cstdint>
#include <memory>

namespace Orvex
{
	class Model;
	class World;

	// Simple shapes built in code, centred on the model's origin, each a new model in world (none
	// when null) with its meshes at level 0, texture coordinates and displacement weights.
	// Polygon sizes are 3 (triangles) or 4 (quads). A shape that would pass 2^31 vertices gives
	// null.

	// A cube of edge size: one segment per axis, triangles.
	std::shared_ptr<Model> CreateBox(const std::shared_ptr<World>& world, float size = 1.0f);
	// Six faces, each its own grid of vertices so the edges stay hard, and a box collider of the
	// same size. Null for a segment count below 1 or a polygon size other than 3 or 4.
	std::shared_ptr<Model> CreateBox(const std::shared_ptr<World>& world, float width, float height, float depth, int32_t xsegments = 1,
		int32_t ysegments = 1, int32_t zsegments = 1, int32_t polygonsize = 3);
	// A grid in the XZ plane facing up; quads for polygon size 4, triangles for any other. No
	// collider. Null for a segment count below 1.
	std::shared_ptr<Model> CreatePlane(const std::shared_ptr<World>& world, float width = 1.0f, float depth = 1.0f, int32_t xsegments = 1,
		int32_t zsegments = 1, int32_t polygonsize = 3);
	// A subdivided cube pushed out onto the sphere, each face mapping the whole texture, with a
	// sphere collider. Null for segments below 1 or a polygon size other than 3 or 4.
	std::shared_ptr<Model> CreateCubeSphere(const std::shared_ptr<World>& world, float radius = 0.5f, int32_t segments = 8, int32_t polygonsize = 3);
	// Apex up, its base cap made of capsegments rings (none for 0 or less); no collider. Null for
	// fewer than 3 sides or segments below 1.
	std::shared_ptr<Model> CreateCone(const std::shared_ptr<World>& world, float radius = 0.5f, float height = 1.0f, int32_t sides = 16,
		int32_t segments = 1, int32_t capsegments = 1);
	// A triangle mesh of both caps (when capsegments is above 0) and a quad mesh of the side,
	// whose texture wraps twice around; a cylinder collider. Null for fewer than 3 sides or
	// segments below 1.
	std::shared_ptr<Model> CreateCylinder(const std::shared_ptr<World>& world, float radius = 0.5f, float height = 1.0f, int32_t sides = 16,
		int32_t segments = 1, int32_t capsegments = 1);
	// A UV sphere of 2 x segments columns and segments rows whose cells share no vertices, the
	// texture wrapping twice; a sphere collider. Null for segments below 2.
	std::shared_ptr<Model> CreateSphere(const std::shared_ptr<World>& world, float radius = 0.5f, int32_t segments = 16);
}
