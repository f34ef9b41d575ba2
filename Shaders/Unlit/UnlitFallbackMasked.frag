#version 460

// Unlit colour reading the material's own texture set, cut at half alpha.
#define ORVEX_MASKED
#include "../Include/Unlit.glsl"
