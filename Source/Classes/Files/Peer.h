#pragma once

#include <cstdint>

#include "../Core/Object.h"
#include "../Core/String.h"

struct _ENetPeer;

namespace Orvex
{
	// The remote end of a connection. The server writes its address in dotted form; a client
	// writes the host value it connected to as an unsigned decimal number.
	class Peer : public Object
	{
	public:
		// Null once the connection is gone.
		_ENetPeer* connection = nullptr;
		String address;
		int32_t port = 0;

		Peer();

		const String& GetAddress() const;
		int32_t GetPort() const;
	};
}
