#version 450

// Copies what the global set shows into device buffer 1: texel (0, 0) of elements 0 to 15 of the
// sampled 2-D array (words 0 to 15) and of the 2-D storage array (words 16 to 31), each read at a
// constant index, then 16 words of storage buffer 0 from each of two places the push block names
// (words 32 to 47 and 48 to 63).
layout(local_size_x = 1) in;

layout(set = 0, binding = 0) readonly buffer SourceBlock
{
	uint words[];
} source;

layout(set = 0, binding = 1) writeonly buffer ResultBlock
{
	uint words[];
} result;

layout(set = 0, binding = 6) uniform sampler2D textures[16];
layout(set = 0, binding = 16, rgba8) uniform readonly image2D storage[16];

layout(push_constant) uniform PushBlock
{
	uint firstword;
	uint secondword;
	uint unused[30];
} push;

#define READBINDINGS_ELEMENT(i) \
	result.words[i] = packUnorm4x8(texelFetch(textures[i], ivec2(0), 0)); \
	result.words[16 + i] = packUnorm4x8(imageLoad(storage[i], ivec2(0)));

void main()
{
	READBINDINGS_ELEMENT(0)
	READBINDINGS_ELEMENT(1)
	READBINDINGS_ELEMENT(2)
	READBINDINGS_ELEMENT(3)
	READBINDINGS_ELEMENT(4)
	READBINDINGS_ELEMENT(5)
	READBINDINGS_ELEMENT(6)
	READBINDINGS_ELEMENT(7)
	READBINDINGS_ELEMENT(8)
	READBINDINGS_ELEMENT(9)
	READBINDINGS_ELEMENT(10)
	READBINDINGS_ELEMENT(11)
	READBINDINGS_ELEMENT(12)
	READBINDINGS_ELEMENT(13)
	READBINDINGS_ELEMENT(14)
	READBINDINGS_ELEMENT(15)
	for (uint i = 0; i < 16; ++i)
	{
		result.words[32 + i] = source.words[push.firstword + i];
		result.words[48 + i] = source.words[push.secondword + i];
	}
}
