#version 460

// Specular-glossiness shading, bindless textures, cut at half alpha.
#define ORVEX_BINDLESS
#define ORVEX_MASKED
#include "../Include/SpecularGloss.glsl"
