#version 460

// Tessellated terrain patches, the material's own textures.
#extension GL_EXT_multiview : require
#include "TerrainPatchSurface.glsl"
