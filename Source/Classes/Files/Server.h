#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "../Core/Object.h"
#include "../Core/String.h"
#include "../Core/WString.h"
#include "NetworkEvent.h"

struct _ENetHost;
struct _ENetPeer;

namespace Orvex
{
	class Buffer;
	class Peer;

	// Accepts up to 1024 connections on a port of every local address. Update services them
	// and returns at most one event; connected clients are Peers. Flags: PACKET_RELIABLE and
	// PACKET_SEQUENCED bits; without PACKET_SEQUENCED an unreliable packet is unsequenced.
	class Server : public Object
	{
		_ENetHost* host = nullptr;
		// A connection that ended keeps its key with a null entry until its slot is reused.
		std::map<_ENetPeer*, std::shared_ptr<Peer>> peers;

		friend std::shared_ptr<Server> CreateServer(int32_t port);

	public:
		Server();
		// Ends every connection at once.
		~Server() override;

		// The port it listens on (the one the system chose when created with port 0).
		int32_t GetPort() const;

		virtual NetworkEvent Update(int32_t timeout = 0);
		// The peer's connection is gone from here on either way; without force Update reports -2
		// with the peer once the client has acknowledged.
		virtual void Disconnect(std::shared_ptr<Peer> peer, bool force = false);
		// Prints "data size: " and the packet's length. A null buffer sends the id alone; an empty
		// text sends nothing. False when the peer has no connection.
		virtual bool Send(std::shared_ptr<Peer> peer, int32_t id, std::shared_ptr<Buffer> data = nullptr, int32_t channel = 0, int32_t flags = PACKET_RELIABLE | PACKET_SEQUENCED);
		virtual bool Send(std::shared_ptr<Peer> peer, int32_t id, const WString& text, int32_t channel = 0, int32_t flags = PACKET_RELIABLE | PACKET_SEQUENCED);
		virtual bool Send(std::shared_ptr<Peer> peer, int32_t id, const String& text, int32_t channel = 0, int32_t flags = PACKET_RELIABLE | PACKET_SEQUENCED);
		virtual bool Send(std::shared_ptr<Peer> peer, int32_t id, const char* text, int32_t channel = 0, int32_t flags = PACKET_RELIABLE | PACKET_SEQUENCED);
		// To every connected peer.
		virtual void Broadcast(int32_t id, std::shared_ptr<Buffer> data = nullptr, int32_t channel = 0, int32_t flags = PACKET_RELIABLE | PACKET_SEQUENCED);
		virtual void Broadcast(int32_t id, const WString& text, int32_t channel = 0, int32_t flags = PACKET_RELIABLE | PACKET_SEQUENCED);
		virtual void Broadcast(int32_t id, const String& text, int32_t channel = 0, int32_t flags = PACKET_RELIABLE | PACKET_SEQUENCED);
		virtual void Broadcast(int32_t id, const char* text, int32_t channel = 0, int32_t flags = PACKET_RELIABLE | PACKET_SEQUENCED);
	};

	// Null when the port cannot be had (another program holds it, for one) or lies outside
	// 0-65535. Port 0 lets the system choose a free one.
	std::shared_ptr<Server> CreateServer(int32_t port);
}
