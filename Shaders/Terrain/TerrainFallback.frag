#version 460

// Terrain colour, the material's own textures: the main material's colour, unpainted.
#include "TerrainFragment.glsl"
