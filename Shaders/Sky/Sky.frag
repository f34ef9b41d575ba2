#version 460

// The sky, bindless textures.
#define ORVEX_BINDLESS
#include "../Include/Sky.glsl"
