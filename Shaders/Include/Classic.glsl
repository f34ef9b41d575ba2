// The older generation's materials lit by the world's environment (inside an environment probe's
// box, the probe's) and lights like the other lit families: the material colour and slot 0 give
// the diffuse colour (masked materials cut at half alpha), slot 1 is the normal map, the
// material's specular colour times slot 2's red scales a plain dielectric's highlights (the older
// files' specular colour is a highlight strength, not a reflectance: white is an ordinary shine,
// not a mirror), the material's roughness spreads them, and the emission colour times slot 4's
// colour glows. Transparent materials blend the diffuse alpha.
#define ORVEX_BATCH_MATERIAL
#include "SceneFragment.glsl"
#include "LitMaterial.glsl"
#include "EnvironmentLight.glsl"
#include "PunctualLights.glsl"
#include "SurfaceOutput.glsl"

void ShadeClassic(LitMaterial m)
{
	const uint material = m.index;
	const vec4 diffusecolor = BaseColorTexture(material, m.textures.x);
	const bool hasmaterial = material != 0u;
	const float specularmap = SampleSlotTexture(material, 2u, m.textures.z, uv, vec4(1.0)).r;
	// Without a material the surface reflects like a plain dielectric.
	const vec3 f0 = 0.04 * (hasmaterial ? clamp(MaterialVec4(material, 8u).rgb * specularmap, 0.0, 1.0) : vec3(1.0));
	const float roughness = clamp(hasmaterial ? MaterialFloat(material, 21u) : 1.0, 0.04, 1.0);

	const vec3 n = ShadingNormal(material, m.textures.y);
	const vec3 v = normalize(CameraPosition() - worldposition);
	const float nv = clamp(dot(n, v), 0.0, 1.0);
	EnvironmentLight light = LightFromEnvironment(n, v, nv, roughness);
	const bool lights = (SCENE_SURFACE & SURFACE_LIGHTS) != 0;
	if (lights) LightFromProbes(worldposition, n, v, roughness, light);

	const vec3 diffuse = light.diffuse * diffusecolor.rgb;
	const vec3 specular = light.specular * (f0 * light.brdf.x + light.brdf.y);
	const vec3 lit = lights ? LightFromGrid(worldposition, n, v, diffusecolor.rgb, f0, roughness) : vec3(0.0);
	const vec3 emission = m.emission * SampleSlotTexture(material, 4u, m.textures.w, uv, vec4(1.0)).rgb;
	WriteSurface(material, diffuse + specular + lit + emission, diffusecolor.a, n, diffusecolor.rgb, 0.0, roughness);
}

LIT_FRAGMENT_MAIN(ShadeClassic)
