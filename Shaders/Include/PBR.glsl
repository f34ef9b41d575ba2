// Metallic-roughness shading lit by the world's environment: its specular and diffuse cube maps
// (environment maps 0 and 1) with the BRDF table (map 3); while those maps are missing, or on
// the fallback path, the world's ambient colour stands in as a uniform environment, so a metallic
// surface without maps is not drawn black.
#include "SceneFragment.glsl"

layout(location = 0) out vec4 outcolor;

// An analytic fit of the split-sum table (scale, bias), for when the table is missing.
vec2 ApproximateBrdf(float nv, float roughness)
{
	const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
	const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
	const vec4 r = roughness * c0 + c1;
	const float a004 = min(r.x * r.x, exp2(-9.28 * nv)) * r.x + r.y;
	return vec2(-1.04, 1.04) * a004 + r.zw;
}

void main()
{
	const vec4 base = BaseColor();
	const bool hasmaterial = material != 0u;
	const vec4 metalrough = SampleSlot(2u, uv, vec4(1.0));
	const float metalness = clamp((hasmaterial ? MaterialFloat(material, 20u) : 0.0) * metalrough.b, 0.0, 1.0);
	const float roughness = clamp((hasmaterial ? MaterialFloat(material, 21u) : 1.0) * metalrough.g, 0.04, 1.0);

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
	vec2 brdf = ApproximateBrdf(nv, roughness);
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

	const vec3 f0 = mix(vec3(0.04), base.rgb, metalness);
	const vec3 diffuse = diffuselight * base.rgb * (1.0 - metalness);
	const vec3 specular = specularlight * (f0 * brdf.x + brdf.y);
	vec3 emission = hasmaterial ? MaterialVec4(material, 4u).rgb : vec3(0.0);
	emission *= SampleSlot(4u, uv, vec4(1.0)).rgb;
	outcolor = Output(diffuse + specular + emission, base.a);
}
