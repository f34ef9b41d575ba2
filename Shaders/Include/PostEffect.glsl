// The push block of full-screen passes and post-effect passes (128 bytes).
layout(push_constant) uniform OrvexPostPush
{
	int cameraindex;
	int reserved4;
	int visibility;
	int reserved12;
	// 2 on the chain's last pass, which draws into the final target.
	int flags;
	int reserved20;
	int reserved24;
	int reserved28;
	ivec2 targetsize;
	int reserved40;
	int camerainteger;
	// The scene result's colour textures (bindless indices), up to the first missing one.
	ivec4 scenetextures;
	ivec4 reserved64;
	// The pass's eight source slots; a full-screen pass's source is the first.
	ivec4 sources0;
	ivec4 sources1;
	int level;
}
push;

layout(set = 0, binding = 6) uniform sampler2D textures[512];
