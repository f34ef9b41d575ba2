#pragma once

#include <cstdint>
#include <memory>

struct _ENetPacket;
struct _ENetPeer;

namespace Orvex
{
	class Buffer;
	class String;
	class WString;
	struct NetworkEvent;

	// The packet layout shared by servers and clients: the message id as a little-endian signed
	// 32-bit integer, then the payload. Only the network classes use these.
	namespace Core
	{
		// A text's bytes and its terminating zero; null for an empty text, which is not sent.
		std::shared_ptr<Buffer> TextPayload(const String& text);
		// A text's 16-bit units and a zero unit; null for an empty text.
		std::shared_ptr<Buffer> TextPayload(const WString& text);
		// A packet of the library's own holding the id and a copy of the payload (none when null).
		_ENetPacket* MakePacket(int32_t id, const std::shared_ptr<Buffer>& payload, uint32_t flags);
		// Fills the id, data and stream of a received message. False for a packet too short to
		// carry an id or with an id below 0, which is malformed.
		bool ReadPacket(const _ENetPacket& packet, NetworkEvent& event);
		// Hands a packet to a peer; the packet is freed when the peer does not take it.
		bool SendPacket(_ENetPeer* peer, _ENetPacket* packet);
	}
}
