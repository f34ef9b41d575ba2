#version 460

// The tessellated terrain's vertex stage: the corner of a quad of the patch plane, its instance
// and its material, for the control stage.
#include "../Include/Scene.glsl"

layout(location = 0) in vec4 position;
layout(location = 1) in vec4 texcoords;
layout(location = 2) in vec4 tangentframe;

layout(location = 0) out vec2 corner;
layout(location = 1) flat out uint cornerinstance;
layout(location = 2) flat out uint cornermaterial;

void main()
{
	const uint record = uint(gl_BaseInstance);
	cornerinstance = DrawEntry(uint(gl_InstanceIndex) + 16u);
	cornermaterial = DrawEntry(record + 1u);
	corner = position.xz;
	gl_Position = vec4(position.xyz, 1.0);
}
