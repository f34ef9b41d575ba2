// Depth only: the pre-pass and shadow maps. Masked surfaces still cut at half alpha; the colour
// attachments, if any, are written again by the colour pass. Clipped variants (the pre-pass of
// families whose colour pass keeps to the node's clip region) leave out what that pass leaves out.
#if defined(ORVEX_CLIPPED) || defined(ORVEX_MASKED)
#include "SceneFragment.glsl"
#else
// Opaque depth reads nothing from the vertex stage, which hands on the position alone.
#include "Scene.glsl"
#endif
#ifdef ORVEX_CLIPPED
#include "Clip.glsl"
#endif

void main()
{
#ifdef ORVEX_CLIPPED
	ClipDiscard();
#endif
#ifdef ORVEX_MASKED
	BaseColor(material);
#endif
}
