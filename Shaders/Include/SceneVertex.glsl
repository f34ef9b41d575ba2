// The scene vertex stage shared by the families: the draw's record from the base instance, the
// drawn node's record from the instance stream, the camera's view-projection. With
// ORVEX_SKINNED (the families' animation variant) a vertex first follows up to four bones
// of its node's skeleton. With ORVEX_POSITION_ONLY (depth passes whose fragment stage reads
// nothing) it hands on no more than the position: the driver shades and stores one vec4 a vertex.
#include "Scene.glsl"

layout(location = 0) in vec4 position;
// Undeclared, an attribute is not fetched at all (RenderPipeline gives only those declared).
#ifndef ORVEX_POSITION_ONLY
layout(location = 1) in vec4 texcoords;
layout(location = 2) in vec4 tangentframe;
#endif
#ifdef ORVEX_SKINNED
layout(location = 3) in uvec4 boneindices;
// The three heaviest weights, the fourth being what they leave of 1; w is the displacement.
layout(location = 4) in vec4 boneweights;
#endif
#ifndef ORVEX_POSITION_ONLY
// The vertex colour (white unless the mesh sets colours), which scales the material's colour.
layout(location = 5) in vec4 vertexcolor;
#endif
// The drawn instance's record, fetched once per instance (locations 6 to 9) where a look-up of its
// id in the draw's list and of its block would run for every vertex.
layout(location = 6) in uvec4 instancewords[4];

#ifndef ORVEX_POSITION_ONLY
layout(location = 0) out vec3 worldposition;
layout(location = 1) out vec2 uv;
layout(location = 2) out vec3 normal;
layout(location = 3) out vec3 tangent;
layout(location = 4, component = 0) flat out uint material;
// The node's clip region, for the families that keep to it (Clip.glsl), beside the material: the
// driver sets up every slot a fragment stage reads once per triangle, whatever it holds.
layout(location = 4, component = 1) flat out uvec2 clipregion;
layout(location = 5) out vec4 color;
// The same colour once per triangle, for fragment stages told a mesh's vertex colours are all one
// (Unlit.glsl): a value handed on flat costs the driver less to set up and to read per pixel.
layout(location = 9) flat out vec4 flatcolor;
// The draw's material emission and its base-colour and emission textures (slots 0 and 4), and its
// normal and metallic-roughness textures (slots 1 and 2), the same for the whole draw: looked up
// once a vertex here rather than once a pixel by the fragment stages that take them (Unlit.glsl,
// LitMaterial.glsl).
layout(location = 6) flat out vec3 materialemission;
layout(location = 7) flat out ivec2 materialtextures;
layout(location = 8) flat out ivec2 materialmaps;
#endif

// The depth pre-pass and the colour pass that compares equal to it must agree exactly.
invariant gl_Position;

void main()
{
	const InstanceRecord instance = InstanceRecord(instancewords);
	const mat4 model = RecordMatrix(instance);
	vec3 local = position.xyz;
#ifndef ORVEX_POSITION_ONLY
	material = DrawEntry(uint(gl_BaseInstance) + 1u);
	const vec4 q = normalize(tangentframe);
	vec3 localnormal = QuaternionRotate(q, vec3(0.0, 0.0, 1.0));
	vec3 localtangent = QuaternionRotate(q, vec3(1.0, 0.0, 0.0));
#endif
#ifdef ORVEX_SKINNED
	const int skeleton = RecordSkeleton(instance);
	const int bones = WorldBoneTexture();
	const float given = boneweights.x + boneweights.y + boneweights.z;
	if (skeleton >= 0 && bones >= 0 && given > 0.0)
	{
		const float weights[4] = float[4](boneweights.x, boneweights.y, boneweights.z, max(1.0 - given, 0.0));
		vec3 p = vec3(0.0);
		vec3 n = vec3(0.0);
		vec3 t = vec3(0.0);
		for (int i = 0; i < 4; ++i)
		{
			if (weights[i] <= 0.0) continue;
			vec4 move;
			vec4 turn;
			BoneRecord(bones, skeleton, int(boneindices[i]), move, turn);
			p += weights[i] * (QuaternionRotate(turn, local * move.w) + move.xyz);
#ifndef ORVEX_POSITION_ONLY
			n += weights[i] * QuaternionRotate(turn, localnormal);
			t += weights[i] * QuaternionRotate(turn, localtangent);
#endif
		}
		local = p;
#ifndef ORVEX_POSITION_ONLY
		localnormal = n;
		localtangent = t;
#endif
	}
#endif
	const vec4 world = model * vec4(local, 1.0);
#ifndef ORVEX_POSITION_ONLY
	worldposition = world.xyz;
	const mat3 rotation = mat3(model);
	normal = normalize(rotation * localnormal);
	tangent = normalize(rotation * localtangent);
	uv = texcoords.xy;
	color = RecordColor(instance) * MaterialColor(material) * vertexcolor;
	flatcolor = color;
	clipregion = RecordClip(instance);
	materialemission = material == 0u ? vec3(0.0) : MaterialVec4(material, 4u).rgb;
	materialtextures = ivec2(MaterialSlotTexture(material, 0u), MaterialSlotTexture(material, 4u));
	materialmaps = ivec2(MaterialSlotTexture(material, 1u), MaterialSlotTexture(material, 2u));
#endif
	gl_Position = ViewProjection() * world;
	gl_PointSize = 1.0;
}
