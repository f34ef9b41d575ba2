#version 460

// Classic shading, bindless textures.
#define ORVEX_BINDLESS
#include "../Include/Classic.glsl"
