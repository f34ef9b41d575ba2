#version 460

// Classic shading reading the material's own texture set, cut at half alpha.
#define ORVEX_MASKED
#include "../Include/Classic.glsl"
