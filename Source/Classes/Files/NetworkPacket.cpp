/*
 * Packs message ids and payloads into ENet packets and unpacks them on arrival. A text first
 * becomes a buffer, MakePacket puts four id bytes in front of it, and SendPacket passes the result
 * to ENet; ReadPacket takes the same layout apart. SendPacket takes over the packet on every path,
 * so a caller must not touch it afterwards.
 */
#include "NetworkPacket.h"

#include <cstring>

#include <enet/enet.h>

#include "../Core/String.h"
#include "../Core/WString.h"
#include "Buffer.h"
#include "BufferStream.h"
#include "NetworkEvent.h"

namespace Orvex::Core
{
	namespace
	{
		void PutId(uint8_t* to, int32_t id)
		{
			const auto value = static_cast<uint32_t>(id);
			// Shifting keeps the byte order the same on every machine: id 258 travels as 2, 1, 0,
			// 0.
			to[0] = static_cast<uint8_t>(value);
			to[1] = static_cast<uint8_t>(value >> 8);
			to[2] = static_cast<uint8_t>(value >> 16);
			to[3] = static_cast<uint8_t>(value >> 24);
		}

		int32_t GetId(const uint8_t* from)
		{
			return static_cast<int32_t>(uint32_t(from[0]) | uint32_t(from[1]) << 8 | uint32_t(from[2]) << 16 | uint32_t(from[3]) << 24);
		}
	}

	std::shared_ptr<Buffer> TextPayload(const String& text)
	{
		if (text.empty()) return nullptr;
		auto buffer = CreateBuffer(text.size() + 1);
		buffer->PokeString(0, text);
		return buffer;
	}

	std::shared_ptr<Buffer> TextPayload(const WString& text)
	{
		if (text.empty()) return nullptr;
		// Three units need 8 bytes, zero unit included.
		auto buffer = CreateBuffer(2 * uint64_t(text.size()) + 2);
		buffer->PokeWString(0, text);
		return buffer;
	}

	_ENetPacket* MakePacket(int32_t id, const std::shared_ptr<Buffer>& payload, uint32_t flags)
	{
		const uint64_t size = payload ? payload->GetSize() : 0;
		// Adding 4 to a larger size would wrap to a tiny packet that the copy overruns.
		if (size > SIZE_MAX - 4) return nullptr;
		ENetPacket* packet = enet_packet_create(nullptr, static_cast<std::size_t>(size + 4), flags);
		if (packet == nullptr) return nullptr;
		PutId(packet->data, id);
		// A window onto a stream has no memory of its own but copies out like any buffer.
		if (size > 0) payload->PeekMem(0, packet->data + 4, size);
		return packet;
	}

	bool ReadPacket(const _ENetPacket& packet, NetworkEvent& event)
	{
		if (packet.dataLength < 4 || packet.data == nullptr) return false;
		// Ids below 0 are the events' own (-1 connected, -2 disconnected): a peer sending one
		// must not pass for a connection that began or ended.
		const int32_t id = GetId(packet.data);
		if (id < 0) return false;
		event.id = id;
		// A packet of exactly four bytes leaves data and stream untouched.
		if (packet.dataLength > 4)
		{
			event.data = CreateBuffer(packet.dataLength - 4);
			std::memcpy(event.data->GetData(), packet.data + 4, packet.dataLength - 4);
			event.stream = CreateBufferStream(event.data);
		}
		return true;
	}

	bool SendPacket(_ENetPeer* peer, _ENetPacket* packet)
	{
		if (peer == nullptr || packet == nullptr)
		{
			if (packet != nullptr) enet_packet_destroy(packet);
			return false;
		}
		if (enet_peer_send(peer, 0, packet) == 0) return true;
		// A count above zero means ENet still refers to the packet and frees it itself.
		if (packet->referenceCount == 0) enet_packet_destroy(packet);
		return false;
	}
}
