/*
 * Builds addresses, resolving names through ENet, and starts and stops that library.
 */
#include "NetworkAddress.h"

#include <enet/enet.h>

namespace Orvex
{
	NetworkAddress::NetworkAddress() = default;

	NetworkAddress::NetworkAddress(uint32_t host, uint16_t port) : host(host), port(port) {}

	NetworkAddress::NetworkAddress(const String& text, uint16_t port) : port(port)
	{
		ENetAddress address = {};
		// Zero means success here; a name lookup may block, and on failure host keeps its default
		// 0 while port stays set.
		if (!text.empty() && enet_address_set_host(&address, text.c_str()) == 0) host = address.host;
	}

	namespace Core
	{
		bool InitializeNetwork()
		{
			return enet_initialize() == 0;
		}

		void DeinitializeNetwork()
		{
			enet_deinitialize();
		}
	}
}
