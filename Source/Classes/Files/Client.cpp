/*
 * Wraps an ENet host that has room for a single outgoing connection and keeps the Peer standing
 * for it. Connect drops the previous connection before it starts a new one. The Send overloads
 * turn their data into a packet for that Peer's connection, and Update turns ENet events into
 * results with id -1 for accepted and -2 for ended. When Update sees the connection end it clears
 * the Peer's connection pointer, so the other methods test that pointer as well as the Peer.
 */
#include "Client.h"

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
		// With one slot, ENet cannot start a second connection until the first is released, which
		// is why Connect disconnects by force beforehand.
		constexpr std::size_t ClientPeers = 1;
		constexpr std::size_t ClientChannels = 2;
	}

	Client::Client()
	{
		classname = "Client";
		if (!Core::InitializeNetwork()) RuntimeError(FilesMessages::NetworkStartFailed);
		host = enet_host_create(nullptr, ClientPeers, ClientChannels, 0, 0);
		if (host == nullptr) RuntimeError(FilesMessages::ClientHostFailed);
	}

	Client::~Client()
	{
		if (currentpeer && currentpeer->connection != nullptr) enet_peer_disconnect_now(currentpeer->connection, 0);
		if (host != nullptr) enet_host_destroy(host);
	}

	bool Client::IsConnected() const
	{
		return connected;
	}

	std::shared_ptr<Peer> Client::GetPeer() const
	{
		return currentpeer;
	}

	std::shared_ptr<Peer> Client::Connect(const String& hostname, int32_t port)
	{
		// Checked before the narrowing cast, which would turn 65536 into port 0. The current
		// connection is dropped here too, as in the other overload.
		if (port < 0 || port > 65535)
		{
			Disconnect(true);
			return nullptr;
		}
		return Connect(NetworkAddress(hostname, static_cast<uint16_t>(port)));
	}

	std::shared_ptr<Peer> Client::Connect(const NetworkAddress& address)
	{
		Disconnect(true);
		// A name that resolved to nothing: connecting to 0.0.0.0 would reach this machine.
		if (address.host == ENET_HOST_ANY) return nullptr;
		ENetAddress target = {};
		target.host = address.host;
		target.port = address.port;
		ENetPeer* connection = enet_host_connect(host, &target, ClientChannels, 0);
		if (connection == nullptr) return nullptr;
		auto peer = std::make_shared<Peer>();
		peer->connection = connection;
		peer->address = String(uint64_t(address.host));
		peer->port = address.port;
		currentpeer = peer;
		connected = true;
		return peer;
	}

	void Client::Disconnect(bool force)
	{
		if (!currentpeer) return;
		// Both ways of disconnecting discard packets still queued, so those are sent out first.
		enet_host_flush(host);
		if (force)
		{
			if (currentpeer->connection != nullptr) enet_peer_disconnect_now(currentpeer->connection, 0);
			currentpeer.reset();
			connected = false;
		}
		else if (currentpeer->connection != nullptr)
		{
			// The Peer and the connected flag stay as they are until Update receives the
			// disconnect event.
			enet_peer_disconnect(currentpeer->connection, 0);
		}
	}

	bool Client::Send(int32_t id, std::shared_ptr<Buffer> data, int32_t channel, int32_t flags)
	{
		if (!currentpeer || currentpeer->connection == nullptr) return false;
		return Core::SendPacket(currentpeer->connection, Core::MakePacket(id, data, ENET_PACKET_FLAG_RELIABLE));
	}

	bool Client::Send(int32_t id, const WString& text, int32_t channel, int32_t flags)
	{
		if (text.empty()) return false;
		return Send(id, Core::TextPayload(text), channel, flags);
	}

	bool Client::Send(int32_t id, const String& text, int32_t channel, int32_t flags)
	{
		if (text.empty()) return false;
		return Send(id, Core::TextPayload(text), channel, flags);
	}

	bool Client::Send(int32_t id, const char* text, int32_t channel, int32_t flags)
	{
		return Send(id, String(text), channel, flags);
	}

	NetworkEvent Client::Update(int32_t timeout)
	{
		NetworkEvent result;
		ENetEvent event = {};
		// A negative timeout polls without waiting; cast unclamped, -1 would become 4294967295
		// milliseconds. An error and a quiet wait both return the default result.
		if (enet_host_service(host, &event, static_cast<enet_uint32>(std::max(timeout, 0))) <= 0) return result;
		const bool ours = currentpeer && event.peer == currentpeer->connection;
		switch (event.type)
		{
		case ENET_EVENT_TYPE_CONNECT:
			if (!ours) break;
			result.id = -1;
			result.peer = currentpeer;
			result.channel = event.channelID;
			break;
		case ENET_EVENT_TYPE_DISCONNECT:
			if (!ours) break;
			enet_host_flush(host);
			result.id = -2;
			result.channel = event.channelID;
			connected = false;
			// The library's peer is free for the next connection; this Peer no longer reaches it.
			currentpeer->connection = nullptr;
			break;
		case ENET_EVENT_TYPE_RECEIVE:
			if (event.packet != nullptr)
			{
				// A packet that ReadPacket rejects leaves the channel unset, but a received packet
				// belongs to the caller and is destroyed either way.
				if (Core::ReadPacket(*event.packet, result)) result.channel = event.channelID;
				enet_packet_destroy(event.packet);
			}
			break;
		default:
			break;
		}
		return result;
	}

	std::shared_ptr<Client> CreateClient(const String& hostname, int32_t port)
	{
		GetGameEngine();
		auto client = std::make_shared<Client>();
		if (!client->Connect(hostname, port)) return nullptr;
		return client;
	}
}
