// Colour without lighting: node colour, material colour, base-colour texture and emission,
// inside the node's clip region.
#include "SceneFragment.glsl"
#include "Clip.glsl"

layout(location = 0) out vec4 outcolor;

void main()
{
	ClipDiscard();
	const vec4 base = BaseColor();
	vec3 emission = material == 0u ? vec3(0.0) : MaterialVec4(material, 4u).rgb;
	emission *= SampleSlot(4u, uv, vec4(1.0)).rgb;
	outcolor = Output(base.rgb + emission, base.a);
}
