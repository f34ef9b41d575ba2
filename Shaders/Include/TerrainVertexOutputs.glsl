// What the terrain's last geometry stage hands the fragment stage: the scene inputs plus the
// place in samples, the terrain's and the patch's instance.
layout(location = 0) out vec3 worldposition;
layout(location = 1) out vec2 uv;
layout(location = 2) out vec3 normal;
layout(location = 3) out vec3 tangent;
layout(location = 4) flat out uint material;
layout(location = 5) out vec4 color;
layout(location = 6) out vec2 samplepos;
layout(location = 7) flat out uint patchinstance;

invariant gl_Position;

// Places a point of the patch (x and z in cells from its corner) on the terrain.
void TerrainEmit(uint instance, uint surfacematerial, vec2 local, bool filtered)
{
	const mat4 model = InstanceMatrix(instance);
	const vec2 place = vec2(TerrainPatch(instance)) * TERRAINPATCH + local;
	// Grid vertices read their own sample; tessellated points between samples read them filtered.
	const float height = filtered ? TerrainSample(surfacematerial, 3u, place, vec4(0.0)).r
								  : TerrainFetch(surfacematerial, 3u, ivec2(round(place)), vec4(0.0)).r;
	const vec4 world = model * vec4(local.x, height, local.y, 1.0);
	const vec3 n = TerrainDecodeNormal(filtered ? TerrainSample(surfacematerial, 1u, place, vec4(0.5, 0.5, 0.5, 0.5))
												: TerrainFetch(surfacematerial, 1u, ivec2(round(place)), vec4(0.5, 0.5, 0.5, 0.5)));
	const mat3 rotation = TerrainRotation(model);
	worldposition = world.xyz;
	normal = normalize(rotation * n);
	tangent = normalize(rotation * vec3(1.0, 0.0, 0.0));
	samplepos = place;
	const int owner = TerrainOwner(instance);
	const vec2 resolution = owner >= 0 ? vec2(float(floatBitsToInt(instancedata[uint(owner) * 4u].w)), 0.0) : vec2(0.0);
	uv = resolution.x > 0.0 ? place / resolution.x : place;
	material = surfacematerial;
	color = MaterialColor(surfacematerial);
	patchinstance = instance;
	gl_Position = ViewProjection() * world;
}
