#version 450

// A box tested for visibility (or drawn into depth): its eight corners, already in clip space,
// fill the whole 128-byte push block, and the 36 vertices of its 12 triangles pick them by
// index. Corner c has x from bit 0, y from bit 1 and z from bit 2 (0 the minimum, 1 the maximum).
layout(push_constant) uniform QueryBoxBlock
{
	vec4 corners[8];
} push;

const int QueryBoxCorners[36] = int[36](
	0, 2, 1, 1, 2, 3, // -z
	4, 5, 6, 5, 7, 6, // +z
	0, 1, 4, 1, 5, 4, // -y
	2, 6, 3, 3, 6, 7, // +y
	0, 4, 2, 2, 4, 6, // -x
	1, 3, 5, 3, 7, 5  // +x
);

void main()
{
	gl_Position = push.corners[QueryBoxCorners[gl_VertexIndex]];
}
