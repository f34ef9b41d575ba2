#version 460

// Depth only, opaque surfaces, either path.
#include "Include/Depth.glsl"
