#version 460

// Classic shading reading the material's own texture set.
#include "../Include/Classic.glsl"
