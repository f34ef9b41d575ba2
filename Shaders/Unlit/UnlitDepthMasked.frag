#version 460

// Depth of unlit surfaces inside their node's clip region, cut at half alpha, bindless textures.
#define ORVEX_BINDLESS
#define ORVEX_MASKED
#define ORVEX_CLIPPED
#include "../Include/Depth.glsl"
