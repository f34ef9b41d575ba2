#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex::Core
{
	// One chunk header of a legacy model file: its kind, where its data starts in the stream and
	// how long it is, and its children in file order. The data itself stays in the stream.
	class Chunk
	{
	public:
		int32_t id = 0;
		int32_t datastart = 0;
		int32_t datasize = 0;
		// As the file gives it; a negative count reads no children.
		int32_t childcount = 0;
		std::vector<std::unique_ptr<Chunk>> children;

		virtual ~Chunk();
	};
}
