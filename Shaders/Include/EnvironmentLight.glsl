// What the lit scene families share: the shading normal and the light the world's environment
// gives a surface. The specular and diffuse cube maps are environment maps 0 and 1 and the BRDF
// table is map 3; while those maps are missing, or on the fallback path, the world's ambient colour
// stands in as a uniform environment, so a metallic surface without maps is not drawn black.
// Included after SceneFragment.glsl.

// An analytic fit of the split-sum table (scale, bias), for when the table is missing.
vec2 ApproximateBrdf(float nv, float roughness)
{
	const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
	const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
	const vec4 r = roughness * c0 + c1;
	const float a004 = min(r.x * r.x, exp2(-9.28 * nv)) * r.x + r.y;
	return vec2(-1.04, 1.04) * a004 + r.zw;
}

// The interpolated normal, bent by slot 1's normal map (its texture index, -1 without one), facing
// the viewer.
vec3 ShadingNormal(uint material, int normalmap)
{
	vec3 n = normalize(normal);
	if (normalmap >= 0)
	{
		const vec3 t = normalize(tangent - n * dot(n, tangent));
		const mat3 frame = mat3(t, cross(n, t), n);
		n = normalize(frame * (SampleSlotTexture(material, 1u, normalmap, uv, vec4(0.5, 0.5, 1.0, 1.0)).xyz * 2.0 - 1.0));
	}
	return gl_FrontFacing ? n : -n;
}

struct EnvironmentLight
{
	vec3 diffuse;
	vec3 specular;
	vec2 brdf;
};

EnvironmentLight LightFromEnvironment(vec3 n, vec3 v, float nv, float roughness)
{
	EnvironmentLight light;
	light.diffuse = WorldAmbient();
	light.specular = light.diffuse;
#ifdef ORVEX_BINDLESS
	const int specularmap = WorldEnvironmentMap(0);
	const int diffusemap = WorldEnvironmentMap(1);
	if (specularmap >= 0 && diffusemap >= 0)
	{
		const vec3 r = reflect(-v, n);
		const float levels = float(textureQueryLevels(cubemaps[specularmap]));
		light.specular = textureLod(cubemaps[specularmap], r, roughness * (levels - 1.0)).rgb;
		light.diffuse = texture(cubemaps[diffusemap], n).rgb;
	}
	const int table = WorldEnvironmentMap(3);
	if (table >= 0)
		light.brdf = texture(textures[table], vec2(nv, roughness)).rg;
	else
		light.brdf = ApproximateBrdf(nv, roughness);
#else
	light.brdf = ApproximateBrdf(nv, roughness);
#endif
	return light;
}
