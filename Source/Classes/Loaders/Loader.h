#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "../Core/Object.h"
#include "../Core/WString.h"

namespace Orvex
{
	class Plugin;
	class Stream;

	namespace Core
	{
		// Reads one file format from a stream into an asset. Readers are chosen by content: each
		// declines (false) data it does not recognise, and the first to accept wins. The base class
		// is the reader of a plug-in: it hands the bytes to the plug-in and parses its answer.
		class Loader : public Object
		{
		public:
			// Collected during one load and printed once each at its end (FlushWarnings).
			std::set<WString> warnings;
			// Lower case, without the dot. Informational: the choice of a reader ignores them.
			std::vector<WString> extensions;
			// Empty for built-in readers.
			std::weak_ptr<Plugin> plugin;

			Loader();
			~Loader() override;

			// Fills the asset from the stream, which starts at the data (not necessarily offset 0).
			// False for data or an asset kind the reader does not take; the stream may then have
			// been read past its start. Keeps no reference to the stream.
			virtual bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags);
			virtual void Discard(std::shared_ptr<Object> object);

			// Prints every collected warning once (unless LOAD_QUIET) and forgets them.
			void FlushWarnings(int32_t flags);
		};

		// The parse of an asset: tries the loaders in order, seeking the stream back to where it
		// was after each one that declines. Returns the loader that accepted, or null. An exception
		// from a loader ends the parse: its text is printed after "Error: " and null is returned.
		std::shared_ptr<Loader> ChooseLoader(const std::vector<std::shared_ptr<Loader>>& loaders, const std::shared_ptr<Stream>& stream, const std::shared_ptr<Object>& asset, int32_t flags);
	}
}
