#pragma once

#include <memory>

namespace Orvex
{
	class Mesh;
	class World;

	// The meshes a world's first render builds for the render side, each a triangle mesh with its
	// render twin. The screen quad: four corners at the origin, which the full-screen passes
	// place themselves. The cube: edge 1 around the origin, four corners and a normal per face.
	// The sphere: radius 0.5, 64 segments by 32 stacks, each segment with vertices of its own.
	std::shared_ptr<Mesh> CreateScreenQuadMesh();
	std::shared_ptr<Mesh> CreateUnitCubeMesh();
	std::shared_ptr<Mesh> CreateUnitSphereMesh();

	// What a world's first render makes, once per world: its sky, the engine's screen quad when
	// there is none yet, the lighting table in environment slot 3, the cube and the sphere.
	void InitWorldRenderResources(World& world);
	// What the first render past its target check makes, once per engine: the refraction effect
	// and the environment filter shader. A resource that does not load is not tried again.
	void InitEngineRenderResources();
}
