#pragma once

#include <cstdint>
#include <memory>

#include "../Core/Object.h"
#include "../Core/String.h"
#include "../Core/WString.h"
#include "NetworkAddress.h"
#include "NetworkEvent.h"

struct _ENetHost;

namespace Orvex
{
	class Buffer;
	class Peer;

	// One connection to a Server. Everything happens inside the caller's calls: Update services
	// the connection and returns at most one event. Every message is sent reliably on channel 0.
	class Client : public Object
	{
		_ENetHost* host = nullptr;
		bool connected = false;
		std::shared_ptr<Peer> currentpeer;

	public:
		// Raises "Failed to initialize enet." or "Failed to create client.".
		Client();
		// Ends the connection at once.
		~Client() override;

		// True from the start of a connection attempt until it ends.
		bool IsConnected() const;
		std::shared_ptr<Peer> GetPeer() const;

		virtual std::shared_ptr<Peer> Connect(const String& host, int32_t port);
		// Drops any current connection first. The peer returned is connecting: Update reports -1
		// once the server has accepted, -2 when the attempt fails. Null when no attempt starts.
		virtual std::shared_ptr<Peer> Connect(const NetworkAddress& address);
		// force: at once, without an event; otherwise Update reports -2 when it has ended.
		virtual void Disconnect(bool force = false);
		// A null buffer sends the id alone; an empty text sends nothing. The channel and flags
		// are taken for the server's sake: a client's packets all go reliably on channel 0.
		// False without a connection.
		virtual bool Send(int32_t id, std::shared_ptr<Buffer> data = nullptr, int32_t channel = 0, int32_t flags = 0);
		virtual bool Send(int32_t id, const WString& text, int32_t channel = 0, int32_t flags = 0);
		virtual bool Send(int32_t id, const String& text, int32_t channel = 0, int32_t flags = 0);
		virtual bool Send(int32_t id, const char* text, int32_t channel = 0, int32_t flags = 0);
		// Waits at most timeout milliseconds for something to happen.
		virtual NetworkEvent Update(int32_t timeout = 0);
	};

	// Null when the connection attempt cannot start.
	std::shared_ptr<Client> CreateClient(const String& host, int32_t port);
}
