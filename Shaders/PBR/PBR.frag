#version 460

// PBR shading, bindless textures.
#define ORVEX_BINDLESS
#include "../Include/PBR.glsl"
