/*
 * Hosts an ENet server and translates between its raw connections and Peer objects. CreateServer
 * opens the host; the caller then calls Update repeatedly, and each call services the network and
 * turns at most one ENet event into a NetworkEvent. The peers map links ENet's connection pointers
 * to the Peers handed out. A Peer's connection pointer is set to null as soon as it may no longer
 * be used, and Send and Disconnect check it first.
 */
#include "Server.h"

#include <algorithm>

#include <enet/enet.h>

#include "../Core/GameEngine.h"
#include "Buffer.h"
#include "FilesMessages.h"
#include "NetworkPacket.h"
#include "Peer.h"
#include "Print.h"

namespace Orvex
{
	namespace
	{
		constexpr std::size_t ServerPeers = 1024;
		constexpr std::size_t ServerChannels = 64;
		// Text of an address in dotted form, written into an area of this size.
		constexpr std::size_t AddressTextSize = 1024;

		enet_uint32 PacketFlags(int32_t flags)
		{
			// The engine's flag asks for sequencing and ENet's asks for its absence, so the test
			// is inverted. PACKET_SEQUENCED alone maps to 0, ENet's unreliable but sequenced
			// default; no flags at all map to UNSEQUENCED.
			enet_uint32 mapped = 0;
			if (flags & PACKET_RELIABLE) mapped |= ENET_PACKET_FLAG_RELIABLE;
			if ((flags & PACKET_SEQUENCED) == 0) mapped |= ENET_PACKET_FLAG_UNSEQUENCED;
			return mapped;
		}
	}

	Server::Server()
	{
		classname = "Server";
	}

	Server::~Server()
	{
		for (auto& [connection, peer] : peers)
		{
			// Entries can be null after a disconnect, and a Peer may already have been let go by
			// Disconnect.
			if (peer && peer->connection != nullptr)
			{
				enet_peer_disconnect_now(peer->connection, 0);
				// Callers may hold this Peer longer than the server lives, and destroying the host
				// frees the memory the pointer refers to.
				peer->connection = nullptr;
			}
		}
		peers.clear();
		if (host != nullptr) enet_host_destroy(host);
	}

	int32_t Server::GetPort() const
	{
		return host != nullptr ? host->address.port : 0;
	}

	NetworkEvent Server::Update(int32_t timeout)
	{
		NetworkEvent result;
		ENetEvent event = {};
		// A negative timeout counts as 0; cast directly it would become a wait of many days. No
		// event and a service failure both return the default result.
		if (host == nullptr || enet_host_service(host, &event, static_cast<enet_uint32>(std::max(timeout, 0))) <= 0) return result;
		switch (event.type)
		{
		case ENET_EVENT_TYPE_CONNECT:
		{
			auto peer = std::make_shared<Peer>();
			peer->connection = event.peer;
			peer->port = event.peer->address.port;
			char text[AddressTextSize] = {};
			if (enet_address_get_host_ip(&event.peer->address, text, sizeof(text)) == 0) peer->address = String(text);
			// Assignment rather than insertion, since a reused slot still has its key from the
			// earlier client.
			peers[event.peer] = peer;
			result.id = -1;
			result.channel = event.channelID;
			result.peer = peer;
			break;
		}
		case ENET_EVENT_TYPE_DISCONNECT:
		{
			Print(FilesMessages::PeerDisconnected);
			result.id = -2;
			result.channel = event.channelID;
			auto found = peers.find(event.peer);
			if (found != peers.end())
			{
				// Taken from the map before the entry is reset, so the caller still learns which
				// Peer left.
				result.peer = found->second;
				// The library hands this slot to the next client that connects: a send through
				// the old Peer must not reach that one.
				if (result.peer) result.peer->connection = nullptr;
				found->second.reset();
			}
			break;
		}
		case ENET_EVENT_TYPE_RECEIVE:
		{
			if (event.packet == nullptr)
			{
				Print(FilesMessages::EmptyPacket);
				break;
			}
			if (Core::ReadPacket(*event.packet, result))
			{
				result.channel = event.channelID;
				auto found = peers.find(event.peer);
				if (found != peers.end()) result.peer = found->second;
			}
			// ENet gives a received packet to the receiver, so it is destroyed whether or not it
			// could be read.
			enet_packet_destroy(event.packet);
			break;
		}
		default:
			break;
		}
		return result;
	}

	void Server::Disconnect(std::shared_ptr<Peer> peer, bool force)
	{
		// Sends what is queued first, because disconnecting discards a peer's outgoing queue.
		if (host != nullptr) enet_host_flush(host);
		if (!peer || peer->connection == nullptr) return;
		// A forced disconnect raises no event on this side. The gentle one does later, and Update
		// finds the Peer through the map entry left in place here.
		if (force)
			enet_peer_disconnect_now(peer->connection, 0);
		else
			enet_peer_disconnect(peer->connection, 0);
		peer->connection = nullptr;
	}

	bool Server::Send(std::shared_ptr<Peer> peer, int32_t id, std::shared_ptr<Buffer> data, int32_t channel, int32_t flags)
	{
		if (!peer || peer->connection == nullptr) return false;
		_ENetPacket* packet = Core::MakePacket(id, data, PacketFlags(flags));
		// The length is read while the packet is still held here; once sent, ENet decides when to
		// free it.
		if (packet != nullptr) Print(WString(FilesMessages::PacketDataSize) + WString(String(uint64_t(packet->dataLength))));
		return Core::SendPacket(peer->connection, packet);
	}

	bool Server::Send(std::shared_ptr<Peer> peer, int32_t id, const WString& text, int32_t channel, int32_t flags)
	{
		if (text.empty()) return false;
		return Send(std::move(peer), id, Core::TextPayload(text), channel, flags);
	}

	bool Server::Send(std::shared_ptr<Peer> peer, int32_t id, const String& text, int32_t channel, int32_t flags)
	{
		if (text.empty()) return false;
		return Send(std::move(peer), id, Core::TextPayload(text), channel, flags);
	}

	bool Server::Send(std::shared_ptr<Peer> peer, int32_t id, const char* text, int32_t channel, int32_t flags)
	{
		// Goes through the String form to get its check for empty text.
		return Send(std::move(peer), id, String(text), channel, flags);
	}

	void Server::Broadcast(int32_t id, std::shared_ptr<Buffer> data, int32_t channel, int32_t flags)
	{
		if (host == nullptr) return;
		_ENetPacket* packet = Core::MakePacket(id, data, PacketFlags(flags));
		// The library frees the packet once no peer holds it (at once when none is connected).
		if (packet != nullptr) enet_host_broadcast(host, 0, packet);
	}

	void Server::Broadcast(int32_t id, const WString& text, int32_t channel, int32_t flags)
	{
		if (!text.empty()) Broadcast(id, Core::TextPayload(text), channel, flags);
	}

	void Server::Broadcast(int32_t id, const String& text, int32_t channel, int32_t flags)
	{
		if (!text.empty()) Broadcast(id, Core::TextPayload(text), channel, flags);
	}

	void Server::Broadcast(int32_t id, const char* text, int32_t channel, int32_t flags)
	{
		Broadcast(id, String(text), channel, flags);
	}

	std::shared_ptr<Server> CreateServer(int32_t port)
	{
		// Called only for its effect of starting the engine; this happens even when the port is
		// then refused.
		GetGameEngine();
		// Checked before the cast to 16 bits, which would turn 65536 into 0 and let the system
		// pick a port.
		if (port < 0 || port > 65535) return nullptr;
		ENetAddress address = {};
		address.host = ENET_HOST_ANY;
		address.port = static_cast<enet_uint16>(port);
		auto server = std::make_shared<Server>();
		// The last two zeros leave incoming and outgoing bandwidth unlimited.
		server->host = enet_host_create(&address, ServerPeers, ServerChannels, 0, 0);
		if (server->host == nullptr) return nullptr;
		return server;
	}
}
