#version 460

// Depth of unlit surfaces inside their node's clip region, either path.
#define ORVEX_CLIPPED
#include "../Include/Depth.glsl"
