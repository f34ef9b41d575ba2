#version 450

// Stands in for the cube-map filter: writes what its push block says into all six faces, so a
// test reads back which level was drawn with which roughness, base size and mode.
layout(push_constant) uniform FilterLevelsPush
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

layout(location = 0) out vec4 face0;
layout(location = 1) out vec4 face1;
layout(location = 2) out vec4 face2;
layout(location = 3) out vec4 face3;
layout(location = 4) out vec4 face4;
layout(location = 5) out vec4 face5;

void main()
{
	const vec4 value = vec4(push.roughness, float(push.level) / 8.0, float(push.basewidth) / 256.0, push.mode == 1 ? 1.0 : float(push.samples) / 255.0);
	face0 = value;
	face1 = value;
	face2 = value;
	face3 = value;
	face4 = value;
	face5 = value;
}
