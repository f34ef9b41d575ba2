// The clip region the scene vertex stage hands on: corners (x0, y0) and (x1, y1) in render-target
// pixels, y down. Fragments outside it are not drawn (interface sprites keep to their widget).
layout(location = 6) flat in ivec4 clipregion;

void ClipDiscard()
{
	const vec2 p = gl_FragCoord.xy;
	if (p.x < float(clipregion.x) || p.y < float(clipregion.y) || p.x >= float(clipregion.z) || p.y >= float(clipregion.w)) discard;
}
