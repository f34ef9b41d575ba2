#version 460

// Unlit colour, bindless textures.
#define ORVEX_BINDLESS
#include "../Include/Unlit.glsl"
