#version 460

// Specular-glossiness shading reading the material's own texture set, cut at half alpha.
#define ORVEX_MASKED
#include "../Include/SpecularGloss.glsl"
