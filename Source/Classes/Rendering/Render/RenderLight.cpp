#include "RenderLight.h"

namespace Orvex::Render
{
	RenderLight::RenderLight()
	{
		classname = "RenderLight";
	}
}
