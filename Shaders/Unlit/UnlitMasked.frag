#version 460

// Unlit colour, bindless textures, cut at half alpha.
#define ORVEX_BINDLESS
#define ORVEX_MASKED
#include "../Include/Unlit.glsl"
