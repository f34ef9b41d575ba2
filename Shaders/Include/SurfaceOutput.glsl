// What a scene surface writes: its shaded colour at location 0 and, when the camera's post effects
// sample them, the G-buffer images the pass asks for by flag bit, packed from location 1 in the
// order normal, metallic-roughness, albedo, z-position (the camera hands out attachment indices
// the same way). The refractive pass of a refraction camera writes the surface's bend at location
// 1 instead of the normal: where what lies behind is seen from, shifted across the screen.
// Include after SceneFragment.glsl.

layout(location = 0) out vec4 outcolor;
layout(location = 1) out vec4 outimage1;
layout(location = 2) out vec4 outimage2;
layout(location = 3) out vec4 outimage3;
layout(location = 4) out vec4 outimage4;

// The pipeline's colour attachment count, given when it is made (RenderPipeline). With one, no
// image or bend below can land anywhere: the stage then reads neither the world position nor, in
// families that do not light, the normal, and the driver need not hand them on per vertex.
layout(constant_id = 0) const int SCENE_COLOR_ATTACHMENTS = 5;

// Scene-pass flag bits (RenderContext's SCENEFLAG values).
const int SCENEFLAG_NORMAL = 4;
const int SCENEFLAG_REFRACTIVE = 64;
const int SCENEFLAG_IMAGES = 4 | 8 | 16 | 32;

// A material's refraction index and strength, record words 28 and 29.
const uint MATERIALWORD_REFRACTIONINDEX = 28u;
const uint MATERIALWORD_REFRACTIONSTRENGTH = 29u;

// n is the world-space shading normal; the images hold it in view space, the view-space
// position (z the distance ahead of the camera), metalness and roughness in red and green, and
// the surface colour.
void WriteSurface(uint material, vec3 rgb, float alpha, vec3 n, vec3 albedo, float metalness, float roughness)
{
	outcolor = Output(rgb, alpha);
	if (SCENE_COLOR_ATTACHMENTS < 2) return;
	const int flags = push.flags;
	if ((flags & (SCENEFLAG_IMAGES | SCENEFLAG_REFRACTIVE)) == 0) return;
	const mat4 view = CameraMatrix(push.cameraindex, 192u);
	// Unlit meshes may carry no normal at all.
	const vec3 viewnormal = dot(n, n) > 0.0 ? normalize(mat3(view) * n) : vec3(0.0);
	const vec4 images[4] = vec4[4](vec4(viewnormal, 1.0), vec4(metalness, roughness, 0.0, 1.0), vec4(albedo, 1.0), vec4((view * vec4(worldposition, 1.0)).xyz, 1.0));
	vec4 packed[4] = vec4[4](vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0));
	int count = 0;
	for (int i = 0; i < 4; ++i)
	{
		if ((flags & (SCENEFLAG_NORMAL << i)) != 0) packed[count++] = images[i];
	}
	if ((flags & SCENEFLAG_REFRACTIVE) != 0)
	{
		// A face turned from the view bends the background along its slant, more for a denser
		// material; the strength is the alpha, so blending leaves the shift weighted by it.
		const float index = material == 0u ? 1.0 : MaterialFloat(material, MATERIALWORD_REFRACTIONINDEX);
		const float strength = material == 0u ? 0.0 : MaterialFloat(material, MATERIALWORD_REFRACTIONSTRENGTH);
		packed[0] = vec4(vec2(viewnormal.x, -viewnormal.y) * clamp(index - 1.0, 0.0, 1.0), 0.0, clamp(strength, 0.0, 1.0));
	}
	outimage1 = packed[0];
	outimage2 = packed[1];
	outimage3 = packed[2];
	outimage4 = packed[3];
}
