#version 460

// The animation variant of the mesh families' vertex stage on the fallback path: skinned and
// rigidly bound meshes follow their node's skeleton through the bone buffer.
#define ORVEX_SKINNED
#include "Include/SceneVertex.glsl"
