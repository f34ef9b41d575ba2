#version 460

// The vertex stage of the mesh families (PBR, Unlit) on both paths.
#include "Include/SceneVertex.glsl"
