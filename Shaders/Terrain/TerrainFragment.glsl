// The terrain's colour: the painted layers of the cell (slot 6 names up to four layers per cell,
// slot 7 holds their weights at the cell's corners, the terrain's record maps a layer to its
// material), or the main material's colour where nothing is painted; holes (slot 2) are cut out.
// Lit like the metallic-roughness family, without metal.
#include "../Include/SceneFragment.glsl"
#include "../Include/EnvironmentLight.glsl"
#include "../Include/PunctualLights.glsl"
#include "../Include/TerrainSurface.glsl"

layout(location = 6) in vec2 samplepos;
layout(location = 7) flat in uint patchinstance;

#ifndef ORVEX_DEPTH
#include "../Include/SurfaceOutput.glsl"
#endif

#ifdef ORVEX_BINDLESS
layout(set = 0, binding = 10) uniform usampler2D uinttextures[32];

// The material of palette entry i of the terrain whose instance index is owner; 0 for none.
uint TerrainLayerMaterial(int owner, uint entry)
{
	if (owner < 0 || entry >= 256u) return 0u;
	const int id = floatBitsToInt(instancedata[uint(owner) * 4u + 8u + entry / 4u][entry % 4u]);
	return id < 0 ? 0u : uint(id);
}

// The painted colour of the cell under the fragment; false where the cell has no paint.
bool TerrainPaint(out vec4 painted)
{
	painted = vec4(0.0);
	const int ids = MaterialTexture(material, 6u);
	const int weights = MaterialTexture(material, 7u);
	if (ids < 0 || weights < 0) return false;
	const ivec2 cell = ivec2(floor(samplepos));
	const uvec4 layers = texelFetch(uinttextures[ids], clamp(cell, ivec2(0), textureSize(uinttextures[ids], 0) - 1), 0);
	if (all(equal(layers, uvec4(0u)))) return false;
	// The corner weights of the cell, blended across it.
	const vec2 f = fract(samplepos);
	const ivec2 base = cell * 2;
	const ivec2 limit = textureSize(textures[weights], 0) - 1;
	const vec4 w00 = texelFetch(textures[weights], clamp(base, ivec2(0), limit), 0);
	const vec4 w10 = texelFetch(textures[weights], clamp(base + ivec2(1, 0), ivec2(0), limit), 0);
	const vec4 w01 = texelFetch(textures[weights], clamp(base + ivec2(0, 1), ivec2(0), limit), 0);
	const vec4 w11 = texelFetch(textures[weights], clamp(base + ivec2(1, 1), ivec2(0), limit), 0);
	const vec4 w = mix(mix(w00, w10, f.x), mix(w01, w11, f.x), f.y);
	const int owner = TerrainOwner(patchinstance);
	float total = 0.0;
	for (int k = 0; k < 4; ++k)
	{
		if (layers[k] == 0u || w[k] <= 0.0) continue;
		const uint layer = TerrainLayerMaterial(owner, layers[k] - 1u);
		vec4 c = MaterialColor(layer);
		const int texture0 = layer == 0u ? -1 : MaterialTexture(layer, 0u);
		if (texture0 >= 0)
		{
			const vec4 transform = MaterialTransform(layer, 0u);
			c *= texture(textures[texture0], samplepos * transform.xy + transform.zw);
		}
		painted += c * w[k];
		total += w[k];
	}
	if (total <= 0.0) return false;
	painted /= total;
	return true;
}
#endif

void main()
{
	if (TerrainFetch(material, 2u, ivec2(floor(samplepos)), vec4(0.0)).r > 0.5) discard;
#ifndef ORVEX_DEPTH
	vec4 base = color;
#ifdef ORVEX_BINDLESS
	vec4 painted;
	if (TerrainPaint(painted)) base = painted;
#endif
	const mat3 rotation = TerrainRotation(InstanceMatrix(patchinstance));
	vec3 n = normalize(rotation * TerrainDecodeNormal(TerrainSample(material, 1u, samplepos, vec4(0.5, 0.5, 0.5, 0.5))));
	if (!gl_FrontFacing) n = -n;
	const float roughness = clamp(material != 0u ? MaterialFloat(material, 21u) : 1.0, 0.04, 1.0);
	const vec3 v = normalize(CameraPosition() - worldposition);
	const float nv = clamp(dot(n, v), 0.0, 1.0);
	const EnvironmentLight light = LightFromEnvironment(n, v, nv, roughness);
	const vec3 f0 = vec3(0.04);
	const vec3 diffuse = light.diffuse * base.rgb;
	const vec3 specular = light.specular * (f0 * light.brdf.x + light.brdf.y);
	const vec3 lit = LightFromGrid(worldposition, n, v, base.rgb, f0, roughness);
	WriteSurface(material, diffuse + specular + lit, 1.0, n, base.rgb, 0.0, roughness);
#endif
}
