#version 460

// Unlit colour reading the material's own texture set.
#include "../Include/Unlit.glsl"
