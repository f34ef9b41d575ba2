#version 460

// Tessellated terrain patches, bindless textures.
#extension GL_EXT_multiview : require
#define ORVEX_BINDLESS
#include "TerrainPatchSurface.glsl"
