#version 460

// The animation variant of the opaque depth passes' vertex stage on the fallback path.
#define ORVEX_SKINNED
#define ORVEX_POSITION_ONLY
#include "Include/SceneVertex.glsl"
