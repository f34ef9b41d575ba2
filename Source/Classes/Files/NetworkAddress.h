#pragma once

#include <cstdint>

#include "../Core/String.h"

namespace Orvex
{
	// An IPv4 address and port. The host is kept in network byte order, as the network library
	// keeps it: 127.0.0.1 reads as the little-endian value 0x0100007F.
	struct NetworkAddress
	{
		uint32_t host = 0;
		uint16_t port = 0;

		NetworkAddress();
		NetworkAddress(uint32_t host, uint16_t port);
		// A dotted address or a name looked up by the system's resolver. A text that resolves to
		// nothing leaves the host 0, which no connection is made to.
		NetworkAddress(const String& host, uint16_t port);
	};

	namespace Core
	{
		// Starts and stops the network library; the engine calls them at its start and its end.
		bool InitializeNetwork();
		void DeinitializeNetwork();
	}
}
