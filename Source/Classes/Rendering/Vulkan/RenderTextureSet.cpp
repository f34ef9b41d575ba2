/*
 * Construction only sets the class name; the image set starts empty.
 */
#include "RenderTextureSet.h"

#include "RenderTextureCore.h"

namespace Orvex::Render
{
	RenderTextureSet::RenderTextureSet()
	{
		classname = "RenderTextureSet";
	}
}
