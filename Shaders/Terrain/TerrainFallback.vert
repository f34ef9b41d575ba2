#version 460

// Terrain patches without tessellation, the material's own textures.
#include "TerrainVertex.glsl"
