#version 460

// Depth of widget blocks inside their clip region, either path.
#define ORVEX_CLIPPED
#include "../Include/Depth.glsl"
