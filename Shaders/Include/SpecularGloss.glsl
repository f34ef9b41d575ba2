// Specular-glossiness shading lit by the world's environment the way the PBR family lights
// metallic-roughness surfaces: the material colour and slot 0 give the diffuse colour, the
// material's specular colour times slot 2's colour gives the reflectance at normal incidence,
// and glossiness (one minus the material's roughness) times slot 2's alpha gives the sharpness.
#include "SceneFragment.glsl"

layout(location = 0) out vec4 outcolor;

// An analytic fit of the split-sum table (scale, bias), for when the table is missing.
vec2 SpecularGlossBrdf(float nv, float roughness)
{
	const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
	const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
	const vec4 r = roughness * c0 + c1;
	const float a004 = min(r.x * r.x, exp2(-9.28 * nv)) * r.x + r.y;
	return vec2(-1.04, 1.04) * a004 + r.zw;
}

void main()
{
	const vec4 diffusecolor = BaseColor();
	const bool hasmaterial = material != 0u;
	const vec4 specularglossiness = SampleSlot(2u, uv, vec4(1.0));
	// Without a material the surface reflects like a plain dielectric.
	const vec3 f0 = hasmaterial ? clamp(MaterialVec4(material, 8u).rgb * specularglossiness.rgb, 0.0, 1.0) : vec3(0.04);
	const float glossiness = (hasmaterial ? 1.0 - MaterialFloat(material, 21u) : 0.0) * specularglossiness.a;
	const float roughness = clamp(1.0 - glossiness, 0.04, 1.0);

	vec3 n = normalize(normal);
	if (hasmaterial && MaterialTexture(material, 1u) >= 0)
	{
		const vec3 t = normalize(tangent - n * dot(n, tangent));
		const mat3 frame = mat3(t, cross(n, t), n);
		n = normalize(frame * (SampleSlot(1u, uv, vec4(0.5, 0.5, 1.0, 1.0)).xyz * 2.0 - 1.0));
	}
	if (!gl_FrontFacing) n = -n;
	const vec3 v = normalize(CameraPosition() - worldposition);
	const float nv = clamp(dot(n, v), 0.0, 1.0);

	vec3 diffuselight = WorldAmbient();
	vec3 specularlight = diffuselight;
	vec2 brdf = SpecularGlossBrdf(nv, roughness);
#ifdef ORVEX_BINDLESS
	const int specularmap = WorldEnvironmentMap(0);
	const int diffusemap = WorldEnvironmentMap(1);
	if (specularmap >= 0 && diffusemap >= 0)
	{
		const vec3 r = reflect(-v, n);
		const float levels = float(textureQueryLevels(cubemaps[specularmap]));
		specularlight = textureLod(cubemaps[specularmap], r, roughness * (levels - 1.0)).rgb;
		diffuselight = texture(cubemaps[diffusemap], n).rgb;
	}
	const int table = WorldEnvironmentMap(3);
	if (table >= 0) brdf = texture(textures[table], vec2(nv, roughness)).rg;
#endif

	// Light reflected at the surface does not also enter it.
	const vec3 diffuse = diffuselight * diffusecolor.rgb * (1.0 - max(f0.r, max(f0.g, f0.b)));
	const vec3 specular = specularlight * (f0 * brdf.x + brdf.y);
	vec3 emission = hasmaterial ? MaterialVec4(material, 4u).rgb : vec3(0.0);
	emission *= SampleSlot(4u, uv, vec4(1.0)).rgb;
	outcolor = Output(diffuse + specular + emission, diffusecolor.a);
}
