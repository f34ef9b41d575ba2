/*
 * Defines Chunk's virtual destructor; deleting a chunk deletes its children with it.
 */
#include "Chunk.h"

namespace Orvex::Core
{
	Chunk::~Chunk() = default;
}
