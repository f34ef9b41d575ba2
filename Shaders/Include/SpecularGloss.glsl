// Specular-glossiness shading lit by the world's environment the way the PBR family lights
// metallic-roughness surfaces: the material colour and slot 0 give the diffuse colour, the
// material's specular colour times slot 2's colour gives the reflectance at normal incidence,
// and glossiness (one minus the material's roughness) times slot 2's alpha gives the sharpness.
#define ORVEX_BATCH_MATERIAL
#include "SceneFragment.glsl"
#include "LitMaterial.glsl"
#include "EnvironmentLight.glsl"
#include "PunctualLights.glsl"
#include "SurfaceOutput.glsl"

void ShadeSpecularGloss(LitMaterial m)
{
	const uint material = m.index;
	const vec4 diffusecolor = BaseColorTexture(material, m.textures.x);
	const bool hasmaterial = material != 0u;
	const vec4 specularglossiness = SampleSlotTexture(material, 2u, m.textures.z, uv, vec4(1.0));
	// Without a material the surface reflects like a plain dielectric.
	const vec3 f0 = hasmaterial ? clamp(MaterialVec4(material, 8u).rgb * specularglossiness.rgb, 0.0, 1.0) : vec3(0.04);
	const float glossiness = (hasmaterial ? 1.0 - MaterialFloat(material, 21u) : 0.0) * specularglossiness.a;
	const float roughness = clamp(1.0 - glossiness, 0.04, 1.0);

	const vec3 n = ShadingNormal(material, m.textures.y);
	const vec3 v = normalize(CameraPosition() - worldposition);
	const float nv = clamp(dot(n, v), 0.0, 1.0);
	EnvironmentLight light = LightFromEnvironment(n, v, nv, roughness);
	const bool lights = (SCENE_SURFACE & SURFACE_LIGHTS) != 0;
	if (lights) LightFromProbes(worldposition, n, v, roughness, light);

	// Light reflected at the surface does not also enter it.
	const vec3 diffuse = light.diffuse * diffusecolor.rgb * (1.0 - max(f0.r, max(f0.g, f0.b)));
	const vec3 specular = light.specular * (f0 * light.brdf.x + light.brdf.y);
	const vec3 lit = lights ? LightFromGrid(worldposition, n, v, diffusecolor.rgb * (1.0 - max(f0.r, max(f0.g, f0.b))), f0, roughness) : vec3(0.0);
	const vec3 emission = m.emission * SampleSlotTexture(material, 4u, m.textures.w, uv, vec4(1.0)).rgb;
	WriteSurface(material, diffuse + specular + lit + emission, diffusecolor.a, n, diffusecolor.rgb, max(f0.r, max(f0.g, f0.b)), roughness);
}

LIT_FRAGMENT_MAIN(ShadeSpecularGloss)
