// The terrain's surface, shared by its vertex and tessellation stages. A patch model's record
// carries its patch coordinates in words 3 and 7 and the terrain's instance index in word 9. The
// material's slot 3 holds the heights (one sample per texel, normalised), slot 1 the normal map
// (x in red, z in green), slot 2 the holes. A missing texture reads as flat ground. Included after
// Scene.glsl (directly or through SceneFragment.glsl).

const float TERRAINPATCH = 64.0;

ivec2 TerrainPatch(uint instance)
{
	const uint base = instance * 4u;
	return ivec2(floatBitsToInt(instancedata[base].w), floatBitsToInt(instancedata[base + 1u].w));
}

int TerrainOwner(uint instance)
{
	return floatBitsToInt(instancedata[instance * 4u + 2u].y);
}

// One texel of a material slot, clamped to the texture; empty without a texture.
vec4 TerrainFetch(uint material, uint slot, ivec2 texel, vec4 empty)
{
	if (material == 0u) return empty;
	const int index = MaterialTexture(material, slot);
	if (index < 0) return empty;
#ifdef ORVEX_BINDLESS
	const ivec2 size = textureSize(textures[index], 0);
	return texelFetch(textures[index], clamp(texel, ivec2(0), size - 1), 0);
#else
	switch (slot)
	{
	case 1u: return texelFetch(textures[1], clamp(texel, ivec2(0), textureSize(textures[1], 0) - 1), 0);
	case 2u: return texelFetch(textures[2], clamp(texel, ivec2(0), textureSize(textures[2], 0) - 1), 0);
	case 3u: return texelFetch(textures[3], clamp(texel, ivec2(0), textureSize(textures[3], 0) - 1), 0);
	}
	return empty;
#endif
}

// A material slot filtered at a place given in samples (sample centres on whole numbers).
vec4 TerrainSample(uint material, uint slot, vec2 samplepos, vec4 empty)
{
	if (material == 0u) return empty;
	const int index = MaterialTexture(material, slot);
	if (index < 0) return empty;
#ifdef ORVEX_BINDLESS
	const vec2 size = vec2(textureSize(textures[index], 0));
	return textureLod(textures[index], (samplepos + 0.5) / size, 0.0);
#else
	switch (slot)
	{
	case 1u: return textureLod(textures[1], (samplepos + 0.5) / vec2(textureSize(textures[1], 0)), 0.0);
	case 3u: return textureLod(textures[3], (samplepos + 0.5) / vec2(textureSize(textures[3], 0)), 0.0);
	}
	return empty;
#endif
}

// The normal map's texel decoded: x and z stored, y what they leave of unit length.
vec3 TerrainDecodeNormal(vec4 texel)
{
	const vec2 xz = texel.rg * 2.0 - 1.0;
	return vec3(xz.x, sqrt(max(1.0 - dot(xz, xz), 0.0)), xz.y);
}

// The model's turn without its scale: the normal map's normals already carry the scale.
mat3 TerrainRotation(mat4 model)
{
	return mat3(normalize(model[0].xyz), normalize(model[1].xyz), normalize(model[2].xyz));
}
