#version 460

// Terrain depth for the pre-pass and shadows: holes cut out, bindless textures.
#define ORVEX_BINDLESS
#define ORVEX_DEPTH
#include "TerrainFragment.glsl"
