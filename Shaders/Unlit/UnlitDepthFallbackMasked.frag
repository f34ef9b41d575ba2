#version 460

// Depth of unlit surfaces inside their node's clip region, cut at half alpha, reading the
// material's own texture set.
#define ORVEX_MASKED
#define ORVEX_CLIPPED
#include "../Include/Depth.glsl"
