#version 460

// Specular-glossiness shading, bindless textures.
#define ORVEX_BINDLESS
#include "../Include/SpecularGloss.glsl"
