// Depth only: the pre-pass and shadow maps. Masked surfaces still cut at half alpha; the colour
// attachments, if any, are written again by the colour pass.
#include "SceneFragment.glsl"

void main()
{
#ifdef ORVEX_MASKED
	BaseColor();
#endif
}
