#version 460

// Terrain depth for the pre-pass and shadows: holes cut out, the material's own textures.
#define ORVEX_DEPTH
#include "TerrainFragment.glsl"
