#version 460

// The vertex stage of the mesh families' opaque depth passes (pre-pass, shadows): the position
// alone, computed as the colour pass computes it.
#define ORVEX_POSITION_ONLY
#include "Include/SceneVertex.glsl"
