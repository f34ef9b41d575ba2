#version 460

// Depth only, cut at half alpha, the material's own texture set.
#define ORVEX_MASKED
#include "Include/Depth.glsl"
