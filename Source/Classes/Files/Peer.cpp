/*
 * Sets the class name and hands out the stored address and port.
 */
#include "Peer.h"

namespace Orvex
{
	Peer::Peer()
	{
		classname = "Peer";
	}

	const String& Peer::GetAddress() const
	{
		return address;
	}

	int32_t Peer::GetPort() const
	{
		return port;
	}
}
