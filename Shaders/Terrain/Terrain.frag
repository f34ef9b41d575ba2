#version 460

// Terrain colour, bindless textures.
#define ORVEX_BINDLESS
#include "TerrainFragment.glsl"
