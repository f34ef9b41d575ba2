#version 460

// Terrain patches without tessellation, bindless textures.
#define ORVEX_BINDLESS
#include "TerrainVertex.glsl"
