#version 460

// The blur chain's first pass: the level above, horizontally.
#define ORVEX_BLUR_AXIS vec2(1.0, 0.0)
#define ORVEX_BLUR_LEVEL -1
#include "../Include/Blur.glsl"
