#version 450

// One box per instance: the unit cube's corner scaled and moved by the instance, through the
// shadow view's view-projection matrix (rows of the engine's matrix are the columns read here).
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 offset;
layout(location = 2) in vec3 scale;

layout(push_constant) uniform ShadowView
{
	mat4 viewProjection;
} view;

void main()
{
	gl_Position = view.viewProjection * vec4(position * scale + offset, 1.0);
}
