#version 460

// Widget blocks, bindless textures.
#define ORVEX_BINDLESS
#include "../Include/WidgetBlock.glsl"
