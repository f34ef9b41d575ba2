// Colour without lighting: node colour, material colour, base-colour texture and emission.
#include "SceneFragment.glsl"

layout(location = 0) out vec4 outcolor;

void main()
{
	const vec4 base = BaseColor();
	vec3 emission = material == 0u ? vec3(0.0) : MaterialVec4(material, 4u).rgb;
	emission *= SampleSlot(4u, uv, vec4(1.0)).rgb;
	outcolor = Output(base.rgb + emission, base.a);
}
