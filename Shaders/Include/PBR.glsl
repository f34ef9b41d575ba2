// Metallic-roughness shading lit by the world's environment and the camera's light grid.
#define ORVEX_BATCH_MATERIAL
#include "SceneFragment.glsl"
#include "LitMaterial.glsl"
#include "EnvironmentLight.glsl"
#include "PunctualLights.glsl"
#include "SurfaceOutput.glsl"

void ShadePBR(LitMaterial m)
{
	const uint material = m.index;
	const vec4 base = BaseColorTexture(material, m.textures.x);
	const bool hasmaterial = material != 0u;
	const vec4 metalrough = SampleSlotTexture(material, 2u, m.textures.z, uv, vec4(1.0));
	const float metalness = clamp((hasmaterial ? MaterialFloat(material, 20u) : 0.0) * metalrough.b, 0.0, 1.0);
	const float roughness = clamp((hasmaterial ? MaterialFloat(material, 21u) : 1.0) * metalrough.g, 0.04, 1.0);

	const vec3 n = ShadingNormal(material, m.textures.y);
	const vec3 v = normalize(CameraPosition() - worldposition);
	const float nv = clamp(dot(n, v), 0.0, 1.0);
	EnvironmentLight light = LightFromEnvironment(n, v, nv, roughness);
	const bool lights = (SCENE_SURFACE & SURFACE_LIGHTS) != 0;
	if (lights) LightFromProbes(worldposition, n, v, roughness, light);

	const vec3 f0 = mix(vec3(0.04), base.rgb, metalness);
	const vec3 diffuse = light.diffuse * base.rgb * (1.0 - metalness);
	const vec3 specular = light.specular * (f0 * light.brdf.x + light.brdf.y);
	const vec3 lit = lights ? LightFromGrid(worldposition, n, v, base.rgb * (1.0 - metalness), f0, roughness) : vec3(0.0);
	const vec3 emission = m.emission * SampleSlotTexture(material, 4u, m.textures.w, uv, vec4(1.0)).rgb;
	WriteSurface(material, diffuse + specular + lit + emission, base.a, n, base.rgb, metalness, roughness);
}

LIT_FRAGMENT_MAIN(ShadePBR)
