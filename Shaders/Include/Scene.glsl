#extension GL_EXT_multiview : require

// What every scene shader reads: the global set's shared buffers, the push block of the scene
// pass, and the records the engine packs into them. A fallback shader (ORVEX_BINDLESS undefined)
// reads the same buffers but reaches textures only at constant elements, which the material's own
// descriptor set fills with its slots.

// Buffer 0: 64-byte instance blocks. Block 0 is the world record, a node's block its transform,
// a camera's fifteen blocks its matrices.
layout(std430, set = 0, binding = 0) readonly buffer OrvexInstances
{
	vec4 instancedata[];
};

// Buffer 1: 544-byte material records, 136 words each.
layout(std430, set = 0, binding = 1) readonly buffer OrvexMaterials
{
	uint materialwords[];
};

// Buffer 3: the visibility list's 16-bit entries, two to a word: a 16-entry record per draw
// followed by its instance ids.
layout(std430, set = 0, binding = 3) readonly buffer OrvexDrawData
{
	uint drawwords[];
};

#ifdef ORVEX_BINDLESS
layout(set = 0, binding = 6) uniform sampler2D textures[512];
layout(set = 0, binding = 7) uniform samplerCube cubemaps[128];
#else
layout(set = 0, binding = 6) uniform sampler2D textures[8];
#endif

// The scene pass's push block (128 bytes).
layout(push_constant) uniform OrvexScenePush
{
	int cameraindex;
	int historycurrent;
	int gridoffset;
	int historyother;
	int flags;
	// One more than the material every draw of the batch that shades anything uses, 0 when they
	// differ.
	int batchmaterial;
	int reserved24;
	int transparent;
	ivec2 targetsize;
	int face;
	int camerainteger;
	vec4 viewport;
	float camerafloat;
	int reserved68;
	int perspective;
	int reserved76;
	ivec4 selection;
	ivec4 reserved96;
	ivec4 reserved112;
}
push;

uint DrawEntry(uint entry)
{
	const uint word = drawwords[entry >> 1];
	return (entry & 1u) == 0u ? (word & 0xFFFFu) : (word >> 16);
}

// A node's instance block as words, words 0-3 in the first: as the buffer holds it, or as the
// instance stream hands the drawn instance's block to a vertex stage (SceneVertex.glsl).
struct InstanceRecord
{
	uvec4 words[4];
};

InstanceRecord InstanceRecordAt(uint instance)
{
	const uint base = instance * 4u;
	InstanceRecord record;
	for (uint i = 0u; i < 4u; ++i) record.words[i] = floatBitsToUint(instancedata[base + i]);
	return record;
}

// A node's transform from its record: rows x and y are stored, z is their cross product scaled
// by word 8, the fourth row is the translation.
mat4 RecordMatrix(InstanceRecord record)
{
	const vec3 x = uintBitsToFloat(record.words[0].xyz);
	const vec3 y = uintBitsToFloat(record.words[1].xyz);
	const vec3 z = cross(x, y) * uintBitsToFloat(record.words[2].x);
	return mat4(vec4(x, 0.0), vec4(y, 0.0), vec4(z, 0.0), vec4(uintBitsToFloat(record.words[3].xyz), 1.0));
}

mat4 InstanceMatrix(uint instance)
{
	return RecordMatrix(InstanceRecordAt(instance));
}

// The node's colour: a normalised colour and a multiplier of up to eight.
vec4 RecordColor(InstanceRecord record)
{
	const vec4 color = unpackUnorm4x8(record.words[0].w);
	// At least 1 by construction; the byte truncates 1 to just under it.
	const vec3 multiplier = max(unpackUnorm4x8(record.words[1].w).rgb * 8.0, vec3(1.0));
	return vec4(color.rgb * multiplier, color.a);
}

vec4 InstanceColor(uint instance)
{
	return RecordColor(InstanceRecordAt(instance));
}

// A camera record's matrix that starts at byte offset (a multiple of 64).
mat4 CameraMatrix(int camera, uint offset)
{
	const uint base = uint(camera) * 4u + offset / 16u;
	return mat4(instancedata[base], instancedata[base + 1u], instancedata[base + 2u], instancedata[base + 3u]);
}

// A light's shadow view: the face's matrix, one of six one after the other; a six-view pass draws
// view i with face i. Cameras draw face 0 with one view.
// The pipeline's view count (RenderPipeline gives it). With one view the matrix read is the same
// for every vertex of a draw, which the device then reads once; through the view index, which it
// treats as differing per vertex, it would read every vertex's matrix apart.
layout(constant_id = 2) const int SCENE_VIEWS = 6;

mat4 ViewProjection()
{
	const int view = SCENE_VIEWS > 1 ? gl_ViewIndex : 0;
	return CameraMatrix(push.cameraindex, 320u + 64u * uint(push.face + view));
}

// The camera's position: the translation row of its record's first block, the render matrix its
// view matrix is the inverse of. Read as it is rather than inverting the view for every fragment.
vec3 CameraPosition()
{
	return instancedata[uint(push.cameraindex) * 4u + 3u].xyz;
}

// The flag byte of a node's record (the top byte of word 15).
const uint INSTANCE_CLIPPED = 16u;

uint RecordFlags(InstanceRecord record)
{
	return record.words[3].w >> 24;
}

// A clipped node's region as record words 9 and 11 hold it, signed 16-bit corners (x0, y0) and
// (x1, y1) in render-target pixels, packed two to a word (Clip.glsl unpacks them); without one,
// the widest region those corners can hold, which no render target reaches past.
uvec2 RecordClip(InstanceRecord record)
{
	if ((RecordFlags(record) & INSTANCE_CLIPPED) == 0u) return uvec2(0x80008000u, 0x7FFF7FFFu);
	return record.words[2].yw;
}

// Record word 9 of a node: its skeleton's index in the bone texture, -1 without one (a clipped
// node's word 9 holds its region).
int RecordSkeleton(InstanceRecord record)
{
	if ((RecordFlags(record) & INSTANCE_CLIPPED) != 0u) return -1;
	return int(record.words[2].y);
}

// World record word 2: the slot of the bone texture, -1 before bones were first uploaded.
int WorldBoneTexture()
{
	return floatBitsToInt(instancedata[0].z);
}

#ifdef ORVEX_BINDLESS
// Bone b of a skeleton: two texels of the skeleton's row of the bone texture, its move
// (translation and scale) and its turn as the quaternion QuaternionRotate takes.
void BoneRecord(int texture, int skeleton, int bone, out vec4 move, out vec4 turn)
{
	move = texelFetch(textures[texture], ivec2(bone * 2, skeleton), 0);
	const vec4 q = texelFetch(textures[texture], ivec2(bone * 2 + 1, skeleton), 0);
	// The engine's matrix-to-quaternion result turns vectors the other way.
	turn = vec4(-q.xyz, q.w);
}
#else
// Buffer 5, on the fallback path only: the bone texture's rows as they are, 4096 bytes a skeleton,
// each bone two texels of four 16-bit floats.
layout(std430, set = 0, binding = 5) readonly buffer OrvexBones
{
	uvec4 bonewords[];
};

// Bone b of a skeleton as the bindless BoneRecord reads it; the texture index only said the bones
// are there.
void BoneRecord(int texture, int skeleton, int bone, out vec4 move, out vec4 turn)
{
	const uvec4 words = bonewords[skeleton * 256 + bone];
	move = vec4(unpackHalf2x16(words.x), unpackHalf2x16(words.y));
	const vec4 q = vec4(unpackHalf2x16(words.z), unpackHalf2x16(words.w));
	turn = vec4(-q.xyz, q.w);
}
#endif

// The world record: ambient light and the environment maps' indices.
vec3 WorldAmbient()
{
	return instancedata[1].xyz;
}

int WorldEnvironmentMap(int slot)
{
	return floatBitsToInt(instancedata[2 + slot / 4][slot % 4]);
}

// A unit quaternion (x, y, z, w) turning the z axis onto the normal.
vec3 QuaternionRotate(vec4 q, vec3 v)
{
	return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v);
}

// Material record fields, by word.
const uint MATERIALWORDS = 136u;

vec4 MaterialVec4(uint material, uint word)
{
	const uint base = material * MATERIALWORDS + word;
	return uintBitsToFloat(uvec4(materialwords[base], materialwords[base + 1u], materialwords[base + 2u], materialwords[base + 3u]));
}

float MaterialFloat(uint material, uint word)
{
	return uintBitsToFloat(materialwords[material * MATERIALWORDS + word]);
}

int MaterialTexture(uint material, uint slot)
{
	return int(materialwords[material * MATERIALWORDS + 32u + slot]);
}

// A slot's texture, -1 without one (material 0 has none).
int MaterialSlotTexture(uint material, uint slot)
{
	return material == 0u ? -1 : MaterialTexture(material, slot);
}

vec4 MaterialTransform(uint material, uint slot)
{
	return MaterialVec4(material, 64u + slot * 4u);
}

// Material 0 is no material: plain white.
vec4 MaterialColor(uint material)
{
	return material == 0u ? vec4(1.0) : MaterialVec4(material, 0u);
}
