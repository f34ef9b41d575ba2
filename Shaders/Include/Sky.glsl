// The sky: the world's sky mesh around the camera at the far plane, coloured by the environment
// material's cube map (slot 0) when it has one on the bindless path, else by its colour.
#include "Scene.glsl"

layout(location = 0) in vec3 direction;
layout(location = 1) flat in uint material;

layout(location = 0) out vec4 outcolor;

void main()
{
	vec4 sky = MaterialColor(material);
#ifdef ORVEX_BINDLESS
	const int map = material == 0u ? -1 : MaterialTexture(material, 0u);
	if (map >= 0) sky *= texture(cubemaps[map], normalize(direction));
#endif
	outcolor = vec4(sky.rgb, 1.0);
}
