#version 460

// The animation variant of the mesh families' vertex stage on the full path: skinned meshes
// follow their node's skeleton through the bone texture.
#define ORVEX_BINDLESS
#define ORVEX_SKINNED
#include "Include/SceneVertex.glsl"
