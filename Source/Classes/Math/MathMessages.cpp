/*
 * Gives index checks one shared call that raises the error.
 */
#include "MathMessages.h"

#include "../Files/Print.h"

namespace Orvex::Core
{
	void RaiseIndexOutOfRange()
	{
		RuntimeError(MathMessages::IndexOutOfRange);
	}
}
