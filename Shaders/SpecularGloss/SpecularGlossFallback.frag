#version 460

// Specular-glossiness shading reading the material's own texture set.
#include "../Include/SpecularGloss.glsl"
