// A block of an interface drawn in a world: the node colour (the block's) times the material
// colour times the slot-0 texture (a pixmap, an icon's raster or a font atlas), inside the
// widget's clip region.
#include "SceneFragment.glsl"
#include "Clip.glsl"

layout(location = 0) out vec4 outcolor;

void main()
{
	ClipDiscard();
	const vec4 base = BaseColor(material);
	// The empty texels around glyphs and icons add nothing, and would still write depth over
	// the blocks drawn after them.
	if (base.a <= 0.0) discard;
	outcolor = Output(base.rgb, base.a);
}
