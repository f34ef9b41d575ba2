#version 460

// Depth only, cut at half alpha, bindless textures.
#define ORVEX_BINDLESS
#define ORVEX_MASKED
#include "Include/Depth.glsl"
