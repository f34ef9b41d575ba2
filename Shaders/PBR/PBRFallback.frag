#version 460

// PBR shading reading the material's own texture set.
#include "../Include/PBR.glsl"
