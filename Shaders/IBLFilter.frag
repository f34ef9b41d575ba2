#version 460

// Prefilters one level of all six faces of a cube map from a source cube map: mode 0 the
// specular environment at the level's roughness (GGX importance samples), mode 1 the diffuse
// irradiance (cosine-weighted samples). The sample count comes with the push block.
layout(push_constant) uniform OrvexFilterPush
{
	float roughness;
	int reserved4;
	int reserved8;
	int reserved12;
	int samples;
	int level;
	int basewidth;
	int mode;
	int source;
}
push;

layout(set = 0, binding = 7) uniform samplerCube cubemaps[128];

layout(location = 0) in vec2 uv;

layout(location = 0) out vec4 positivex;
layout(location = 1) out vec4 negativex;
layout(location = 2) out vec4 positivey;
layout(location = 3) out vec4 negativey;
layout(location = 4) out vec4 positivez;
layout(location = 5) out vec4 negativez;

const float PI = 3.14159265359;

// The direction through a texel of a face, in the cube map's face order.
vec3 FaceDirection(int face, vec2 st)
{
	const vec2 p = st * 2.0 - 1.0;
	switch (face)
	{
	case 0: return normalize(vec3(1.0, -p.y, -p.x));
	case 1: return normalize(vec3(-1.0, -p.y, p.x));
	case 2: return normalize(vec3(p.x, 1.0, p.y));
	case 3: return normalize(vec3(p.x, -1.0, -p.y));
	case 4: return normalize(vec3(p.x, -p.y, 1.0));
	}
	return normalize(vec3(-p.x, -p.y, -1.0));
}

vec2 Hammersley(uint i, uint n)
{
	uint bits = bitfieldReverse(i);
	return vec2(float(i) / float(n), float(bits) * 2.3283064365386963e-10);
}

// A frame around n, and a sample of it turned into that frame.
vec3 ToFrame(vec3 local, vec3 n)
{
	const vec3 up = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
	const vec3 x = normalize(cross(up, n));
	const vec3 y = cross(n, x);
	return normalize(x * local.x + y * local.y + n * local.z);
}

vec3 Specular(vec3 n)
{
	if (push.roughness <= 0.0) return textureLod(cubemaps[push.source], n, 0.0).rgb;
	const float a = push.roughness * push.roughness;
	const uint count = uint(max(push.samples, 1));
	const float sourcelevels = float(textureQueryLevels(cubemaps[push.source]));
	vec3 sum = vec3(0.0);
	float weight = 0.0;
	for (uint i = 0u; i < count; ++i)
	{
		const vec2 xi = Hammersley(i, count);
		const float phi = 2.0 * PI * xi.x;
		const float costheta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
		const float sintheta = sqrt(1.0 - costheta * costheta);
		const vec3 h = ToFrame(vec3(cos(phi) * sintheta, sin(phi) * sintheta, costheta), n);
		const vec3 l = normalize(2.0 * dot(n, h) * h - n);
		const float nl = dot(n, l);
		if (nl <= 0.0) continue;
		// Few samples: read a blurrier level the rougher the surface.
		const float lod = clamp(push.roughness * (sourcelevels - 1.0), 0.0, sourcelevels - 1.0);
		sum += textureLod(cubemaps[push.source], l, lod).rgb * nl;
		weight += nl;
	}
	return weight > 0.0 ? sum / weight : textureLod(cubemaps[push.source], n, 0.0).rgb;
}

vec3 Diffuse(vec3 n)
{
	const uint count = uint(max(push.samples, 1)) * 2u;
	const float lod = max(float(textureQueryLevels(cubemaps[push.source])) - 3.0, 0.0);
	vec3 sum = vec3(0.0);
	for (uint i = 0u; i < count; ++i)
	{
		const vec2 xi = Hammersley(i, count);
		const float phi = 2.0 * PI * xi.x;
		const float costheta = sqrt(1.0 - xi.y);
		const float sintheta = sqrt(xi.y);
		sum += textureLod(cubemaps[push.source], ToFrame(vec3(cos(phi) * sintheta, sin(phi) * sintheta, costheta), n), lod).rgb;
	}
	return sum / float(count);
}

vec4 Filter(int face)
{
	const vec3 n = FaceDirection(face, uv);
	return vec4(push.mode == 1 ? Diffuse(n) : Specular(n), 1.0);
}

void main()
{
	positivex = Filter(0);
	negativex = Filter(1);
	positivey = Filter(2);
	negativey = Filter(3);
	positivez = Filter(4);
	negativez = Filter(5);
}
