#pragma once

#include <cstdint>
#include <memory>

namespace Orvex
{
	class Buffer;
	class BufferStream;
	class Peer;

	// What one Update of a server or client found. The id is -1 for a new connection, -2 for one
	// that ended, 0 for nothing, and otherwise the id of a received message, whose payload (the
	// packet past its four-byte id; null when there was none) is in data with a stream over it.
	struct NetworkEvent
	{
		int32_t id = 0;
		std::shared_ptr<Peer> peer;
		std::shared_ptr<Buffer> data;
		std::shared_ptr<BufferStream> stream;
		uint32_t channel = 0;
	};

	// Bits of the flags of Server::Send and Server::Broadcast.
	constexpr int32_t PACKET_SEQUENCED = 1;
	constexpr int32_t PACKET_RELIABLE = 2;
}
