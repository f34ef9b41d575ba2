#version 460

// The blur chain's second pass: the same level, vertically.
#define ORVEX_BLUR_AXIS vec2(0.0, 1.0)
#define ORVEX_BLUR_LEVEL 0
#include "../Include/Blur.glsl"
