#version 460

// PBR shading reading the material's own texture set, cut at half alpha.
#define ORVEX_MASKED
#include "../Include/PBR.glsl"
