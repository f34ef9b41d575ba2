// Colour without lighting: node colour, material colour, base-colour texture and emission,
// inside the node's clip region.
#include "SceneFragment.glsl"
#include "Clip.glsl"
#include "SurfaceOutput.glsl"

layout(location = 6) flat in vec3 materialemission;

void main()
{
	ClipDiscard();
	const vec4 base = BaseColor();
	vec3 emission = materialemission;
	emission *= SampleSlot(4u, uv, vec4(1.0)).rgb;
	WriteSurface(base.rgb + emission, base.a, gl_FrontFacing ? normal : -normal, base.rgb, 0.0, 1.0);
}
