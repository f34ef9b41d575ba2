#version 460

// PBR shading, bindless textures, cut at half alpha.
#define ORVEX_BINDLESS
#define ORVEX_MASKED
#include "../Include/PBR.glsl"
