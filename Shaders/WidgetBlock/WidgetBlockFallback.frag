#version 460

// Widget blocks reading the material's own texture set.
#include "../Include/WidgetBlock.glsl"
