// The light a surface receives from the lights of the camera's light grid: point, spot and box
// lights listed in the fragment's grid cell, and the directional lights of the grid's directional
// section, each through its shadow map on the bindless path. Included after EnvironmentLight.glsl.
//
// The grid (buffer 4, from the push block's grid offset): word 0 the directional section's offset,
// then per cell (x + 16 y + 128 slice, from 1) the offset of its entry or ~0; an entry and the
// directional section are a count followed by light ids, the instance indices of light records.

layout(std430, set = 0, binding = 4) readonly buffer OrvexLightGrid
{
	uint gridwords[];
};

#ifdef ORVEX_BINDLESS
layout(set = 0, binding = 8) uniform sampler2DShadow shadowmaps[64];
layout(set = 0, binding = 12) uniform samplerCubeArrayShadow cubeshadowmaps[128];
#endif

const uvec3 LIGHTGRID = uvec3(16u, 8u, 24u);
const float LIGHTSLICEPOWER = 0.55;
const float LIGHTPI = 3.14159265;

// A light record's word at a byte offset.
vec4 LightBlock(uint light, uint offset)
{
	return instancedata[light * 4u + offset / 16u];
}

float LightFloat(uint light, uint offset)
{
	return LightBlock(light, offset)[(offset % 16u) / 4u];
}

int LightInt(uint light, uint offset)
{
	return floatBitsToInt(LightFloat(light, offset));
}

mat4 LightMatrix(uint light, uint offset)
{
	const uint base = light * 4u + offset / 16u;
	return mat4(instancedata[base], instancedata[base + 1u], instancedata[base + 2u], instancedata[base + 3u]);
}

// Where a world point falls in a light's view: xy from 0 to 1 across its map, z its depth.
vec3 LightViewPoint(mat4 viewprojection, vec3 p, out bool inside)
{
	const vec4 clip = viewprojection * vec4(p, 1.0);
	const vec3 ndc = clip.xyz / clip.w;
	inside = clip.w > 0.0 && all(lessThanEqual(abs(ndc.xy), vec2(1.0))) && ndc.z >= 0.0 && ndc.z <= 1.0;
	return vec3(ndc.xy * 0.5 + 0.5, ndc.z);
}

// How much of a light's shadow map lets the light through at p; 1 without a map.
float LightShadow(uint light, vec3 p)
{
#ifdef ORVEX_BINDLESS
	const int image = LightInt(light, 736u);
	if (image < 0 || LightInt(light, 732u) == 0) return 1.0;
	const int kind = LightInt(light, 724u);
	bool inside;
	if (kind == 4)
	{
		// The face whose view holds the point; the cube is read back at the same texel through the
		// direction that reaches it.
		for (uint face = 0u; face < 6u; ++face)
		{
			const vec3 at = LightViewPoint(LightMatrix(light, 320u + 64u * face), p, inside);
			if (!inside) continue;
			const vec2 st = at.xy * 2.0 - 1.0;
			vec3 r;
			switch (face)
			{
			case 0u: r = vec3(1.0, -st.y, -st.x); break;
			case 1u: r = vec3(-1.0, -st.y, st.x); break;
			case 2u: r = vec3(st.x, 1.0, st.y); break;
			case 3u: r = vec3(st.x, -1.0, -st.y); break;
			case 4u: r = vec3(st.x, -st.y, 1.0); break;
			default: r = vec3(-st.x, -st.y, -1.0); break;
			}
			return texture(cubeshadowmaps[image], vec4(r, 0.0), at.z);
		}
		return 1.0;
	}
	const vec3 at = LightViewPoint(LightMatrix(light, 320u), p, inside);
	if (!inside) return 1.0;
	return texture(shadowmaps[image], at);
#else
	return 1.0;
#endif
}

// The light's radiance reaching p along l (from p toward the light), before the surface's response.
vec3 LightArriving(uint light, vec3 p, out vec3 l)
{
	const int kind = LightInt(light, 724u);
	const mat4 frame = InstanceMatrix(light);
	const vec3 colour = InstanceColor(light).rgb;
	const vec2 range = vec2(LightFloat(light, 704u), LightFloat(light, 708u));
	if (kind == 4 || kind == 1)
	{
		const vec3 d = frame[3].xyz - p;
		const float distance = length(d);
		l = d / max(distance, 1e-4);
		if (distance >= range.y) return vec3(0.0);
		// A smooth window to nothing at the far range.
		const float x = distance / range.y;
		float falloff = clamp(1.0 - x * x, 0.0, 1.0);
		falloff *= falloff;
		if (kind == 1)
		{
			const float c = dot(-l, normalize(frame[2].xyz));
			falloff *= smoothstep(LightFloat(light, 712u), LightFloat(light, 716u), c);
		}
		if (falloff <= 0.0) return vec3(0.0);
		return colour * falloff * LightShadow(light, p);
	}
	if (kind == 3)
	{
		// Parallel rays inside the box its area and range span.
		l = -normalize(frame[2].xyz);
		const vec3 local = (inverse(frame) * vec4(p, 1.0)).xyz;
		const vec2 area = vec2(LightFloat(light, 712u), LightFloat(light, 716u)) * 0.5;
		if (any(greaterThan(abs(local.xy), area)) || local.z < range.x || local.z > range.y) return vec3(0.0);
		return colour * LightShadow(light, p);
	}
	if (kind == 5)
	{
		l = -normalize(frame[2].xyz);
		// The cascades' ids lie in the first row of the first view matrix, nearest first.
		float shadow = 1.0;
		for (uint i = 0u; i < 4u; ++i)
		{
			const int cascade = LightInt(light, 320u + 4u * i);
			if (cascade < 0) continue;
			bool inside;
			LightViewPoint(LightMatrix(uint(cascade), 320u), p, inside);
			if (!inside) continue;
			shadow = LightShadow(uint(cascade), p);
			break;
		}
		return colour * shadow;
	}
	l = vec3(0.0, 0.0, 1.0);
	return vec3(0.0);
}

// The fragment's cell slot in the grid: the fraction across the viewport, and the depth's fraction
// of the far range taken to the slice power.
uint LightGridSlot(vec3 p)
{
	const vec2 fraction = clamp((gl_FragCoord.xy - push.viewport.xy) / max(push.viewport.zw, vec2(1.0)), 0.0, 0.999999);
	const vec4 view = CameraMatrix(push.cameraindex, 192u) * vec4(p, 1.0);
	const float far = instancedata[uint(push.cameraindex) * 4u + 6u].y;
	const float depth = far > 0.0 ? pow(clamp(view.z / far, 0.0, 1.0), LIGHTSLICEPOWER) : 0.0;
	const uvec3 cell = min(uvec3(vec3(fraction.x, 1.0 - fraction.y, depth) * vec3(LIGHTGRID)), LIGHTGRID - 1u);
	return 1u + cell.x + LIGHTGRID.x * cell.y + LIGHTGRID.x * LIGHTGRID.y * cell.z;
}

// Whether the grid lists nothing at all: no cell has an entry (the directional section, which word
// 0 points to, then follows the cell slots directly) and the directional section is empty. Both
// words lie at fixed places from the push block's offset, so the driver reads them once for all
// the fragments it shades together, and a frame without lights or probes is spared finding each
// fragment's cell.
bool LightGridEmpty(uint grid, uint words)
{
	const uint cells = 1u + LIGHTGRID.x * LIGHTGRID.y * LIGHTGRID.z;
	return gridwords[grid] == cells && grid + cells < words && gridwords[grid + cells] == 0u;
}

// A surface inside an environment probe's box (the unit cube of the probe's own space) takes its
// environment light from the probe's filtered cubes instead of the world's: the first probe of the
// fragment's grid cell that holds p and has its cubes. Probes come first in a cell's entry.
void LightFromProbes(vec3 p, vec3 n, vec3 v, float roughness, inout EnvironmentLight light)
{
#ifdef ORVEX_BINDLESS
	if (push.gridoffset < 0) return;
	const uint grid = uint(push.gridoffset);
	const uint words = uint(gridwords.length());
	if (grid >= words || LightGridEmpty(grid, words)) return;
	const uint slot = LightGridSlot(p);
	if (grid + slot >= words) return;
	const uint section = gridwords[grid + slot];
	if (section == 0xFFFFFFFFu || section == 0u || grid + section >= words) return;
	const uint at = grid + section;
	const uint count = min(min(gridwords[at], 64u), words - at - 1u);
	for (uint i = 0u; i < count; ++i)
	{
		const uint probe = gridwords[at + 1u + i];
		if (LightInt(probe, 724u) != 0) continue;
		const int specularmap = LightInt(probe, 736u);
		const int diffusemap = LightInt(probe, 752u);
		if (specularmap < 0 || diffusemap < 0) continue;
		const vec3 local = (inverse(InstanceMatrix(probe)) * vec4(p, 1.0)).xyz;
		if (any(greaterThan(abs(local), vec3(0.5)))) continue;
		const vec3 r = reflect(-v, n);
		const float levels = float(textureQueryLevels(cubemaps[specularmap]));
		light.specular = textureLod(cubemaps[specularmap], r, roughness * (levels - 1.0)).rgb;
		light.diffuse = texture(cubemaps[diffusemap], n).rgb;
		return;
	}
#endif
}

// The light the surface reflects toward v, summed over the fragment's grid cell and the directional
// lights: a GGX specular lobe and a diffuse term that keeps what the specular reflection took.
vec3 LightFromGrid(vec3 p, vec3 n, vec3 v, vec3 diffusecolor, vec3 f0, float roughness)
{
	if (push.gridoffset < 0) return vec3(0.0);
	const uint grid = uint(push.gridoffset);
	vec3 sum = vec3(0.0);

	// A list without a grid (or a buffer shorter than its offsets) lights nothing.
	const uint words = uint(gridwords.length());
	if (grid >= words || LightGridEmpty(grid, words)) return vec3(0.0);
	const uint slot = LightGridSlot(p);
	if (grid + slot >= words) return vec3(0.0);

	const float a = roughness * roughness;
	const float a2 = a * a;
	const float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
	const float nv = max(dot(n, v), 1e-4);
	uint sections[2];
	sections[0] = gridwords[grid + slot];
	sections[1] = gridwords[grid];
	for (uint s = 0u; s < 2u; ++s)
	{
		if (sections[s] == 0xFFFFFFFFu || (s == 0u && sections[s] == 0u)) continue;
		const uint at = grid + sections[s];
		if (at >= words) continue;
		const uint count = min(min(gridwords[at], 64u), words - at - 1u);
		for (uint i = 0u; i < count; ++i)
		{
			const uint light = gridwords[at + 1u + i];
			vec3 l;
			const vec3 radiance = LightArriving(light, p, l);
			const float nl = dot(n, l);
			if (nl <= 0.0 || all(equal(radiance, vec3(0.0)))) continue;
			const vec3 h = normalize(l + v);
			const float nh = max(dot(n, h), 0.0);
			const float vh = max(dot(v, h), 0.0);
			const float dd = nh * nh * (a2 - 1.0) + 1.0;
			const float d = a2 / (LIGHTPI * dd * dd);
			const float g = (nl / (nl * (1.0 - k) + k)) * (nv / (nv * (1.0 - k) + k));
			const vec3 f = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
			const vec3 specular = d * g * f / (4.0 * nl * nv);
			// Radiance is scaled by pi, so a white light on a white matte surface gives white.
			sum += radiance * nl * ((1.0 - f) * diffusecolor + specular * LIGHTPI);
		}
	}
	return sum;
}
