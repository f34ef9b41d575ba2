// The clip region the scene vertex stage hands on: corners (x0, y0) and (x1, y1) in render-target
// pixels, y down, signed 16-bit, two to a word. Fragments outside it are not drawn (interface
// sprites keep to their widget).
layout(location = 4, component = 1) flat in uvec2 clipregion;

void ClipDiscard()
{
	const ivec2 words = ivec2(clipregion);
	const ivec4 region = ivec4(bitfieldExtract(words.x, 0, 16), bitfieldExtract(words.x, 16, 16), bitfieldExtract(words.y, 0, 16), bitfieldExtract(words.y, 16, 16));
	const vec2 p = gl_FragCoord.xy;
	if (p.x < float(region.x) || p.y < float(region.y) || p.x >= float(region.z) || p.y >= float(region.w)) discard;
}
