#include "RenderNode.h"

namespace Orvex::Render
{
	RenderNode::RenderNode()
	{
		classname = "RenderNode";
	}
}
