#version 460

// The sky on the fallback path: the environment material's colour.
#include "../Include/Sky.glsl"
