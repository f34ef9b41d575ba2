// The scene vertex stage shared by the families: the draw's record and instance from the base
// instance and instance index, the node's transform, the camera's view-projection.
#include "Scene.glsl"

layout(location = 0) in vec4 position;
layout(location = 1) in vec4 texcoords;
layout(location = 2) in vec4 tangentframe;

layout(location = 0) out vec3 worldposition;
layout(location = 1) out vec2 uv;
layout(location = 2) out vec3 normal;
layout(location = 3) out vec3 tangent;
layout(location = 4) flat out uint material;
layout(location = 5) out vec4 color;

// The depth pre-pass and the colour pass that compares equal to it must agree exactly.
invariant gl_Position;

void main()
{
	const uint record = uint(gl_BaseInstance);
	const uint instance = DrawEntry(uint(gl_InstanceIndex) + 16u);
	material = DrawEntry(record + 1u);
	const mat4 model = InstanceMatrix(instance);
	const vec4 world = model * vec4(position.xyz, 1.0);
	worldposition = world.xyz;
	const vec4 q = normalize(tangentframe);
	const mat3 rotation = mat3(model);
	normal = normalize(rotation * QuaternionRotate(q, vec3(0.0, 0.0, 1.0)));
	tangent = normalize(rotation * QuaternionRotate(q, vec3(1.0, 0.0, 0.0)));
	uv = texcoords.xy;
	color = InstanceColor(instance) * MaterialColor(material);
	gl_Position = ViewProjection() * world;
	gl_PointSize = 1.0;
}
