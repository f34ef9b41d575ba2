#version 460

// Classic shading, bindless textures, cut at half alpha.
#define ORVEX_BINDLESS
#define ORVEX_MASKED
#include "../Include/Classic.glsl"
