#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Core/GameEngine.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Client.h"
#include "Classes/Files/NetworkAddress.h"
#include "Classes/Files/Peer.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/Server.h"

using namespace Orvex;

namespace
{
	std::string BytesOf(const std::shared_ptr<Buffer>& buffer)
	{
		if (!buffer) return "<null>";
		return std::string(static_cast<const char*>(buffer->GetData()), buffer->GetSize());
	}

	std::shared_ptr<Buffer> BufferOf(const std::string& bytes)
	{
		auto buffer = CreateBuffer(bytes.size());
		if (!bytes.empty()) std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
		return buffer;
	}

	// A payload that tells its sender and place apart; size 0 stands for "no payload".
	std::string Pattern(int sender, int index, std::size_t size)
	{
		std::string bytes(size, '\0');
		for (std::size_t n = 0; n < size; ++n) bytes[n] = static_cast<char>(sender * 31 + index * 7 + n);
		return bytes;
	}

	struct Received
	{
		int32_t id;
		std::string bytes; // "<null>" without payload
		std::shared_ptr<Peer> peer;
		uint32_t channel;
	};

	Received Take(const NetworkEvent& event)
	{
		if (event.data)
		{
			// The stream reads the same bytes from the start.
			EXPECT_EQ(event.stream->GetPosition(), 0u);
			EXPECT_EQ(event.stream->GetSize(), event.data->GetSize());
		}
		else
		{
			EXPECT_EQ(event.stream, nullptr);
		}
		return {event.id, BytesOf(event.data), event.peer, event.channel};
	}

	// A server and clients on loopback, serviced in turns from this one thread.
	class NetworkTest : public ::testing::Test
	{
	protected:
		std::shared_ptr<Server> server;
		std::vector<std::shared_ptr<Client>> clients;
		std::vector<Received> atserver;
		std::vector<std::vector<Received>> atclient;

		void SetUp() override
		{
			SetPrintEnabled(false);
			server = CreateServer(0);
			ASSERT_NE(server, nullptr);
			ASSERT_GT(server->GetPort(), 0);
		}

		void TearDown() override
		{
			SetPrintEnabled(true);
		}

		// Services everything until done() holds; fails after 20 seconds (a guard, not a measure).
		void PumpUntil(const std::function<bool()>& done)
		{
			atclient.resize(clients.size());
			const auto giveup = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			while (!done())
			{
				if (std::chrono::steady_clock::now() > giveup)
				{
					ADD_FAILURE() << "gave up waiting";
					return;
				}
				bool any = false;
				for (NetworkEvent event = server->Update(0); event.id != 0; event = server->Update(0))
				{
					atserver.push_back(Take(event));
					any = true;
				}
				for (std::size_t n = 0; n < clients.size(); ++n)
				{
					if (!clients[n]) continue;
					for (NetworkEvent event = clients[n]->Update(0); event.id != 0; event = clients[n]->Update(0))
					{
						atclient[n].push_back(Take(event));
						any = true;
					}
				}
				if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
		}

		std::vector<std::shared_ptr<Peer>> ConnectClients(int count)
		{
			for (int n = 0; n < count; ++n)
			{
				clients.push_back(CreateClient("127.0.0.1", server->GetPort()));
				EXPECT_NE(clients.back(), nullptr);
				EXPECT_TRUE(clients.back()->IsConnected());
			}
			PumpUntil([&] {
				std::size_t ready = 0;
				for (const auto& events : atclient) ready += !events.empty();
				return atserver.size() == std::size_t(count) && ready == std::size_t(count);
			});
			std::vector<std::shared_ptr<Peer>> peers;
			for (const Received& event : atserver)
			{
				EXPECT_EQ(event.id, -1);
				EXPECT_EQ(event.peer->GetAddress(), "127.0.0.1");
				peers.push_back(event.peer);
			}
			for (std::size_t n = 0; n < atclient.size(); ++n)
			{
				EXPECT_EQ(atclient[n].at(0).id, -1);
				EXPECT_EQ(atclient[n].at(0).peer, clients[n]->GetPeer());
				// The client writes the host value it connected to as a decimal number.
				EXPECT_EQ(clients[n]->GetPeer()->GetAddress(), "16777343");
				EXPECT_EQ(clients[n]->GetPeer()->GetPort(), server->GetPort());
				atclient[n].clear();
			}
			atserver.clear();
			return peers;
		}
	};
}

TEST(NetworkAddressTest, HostsAreResolvedIntoNetworkByteOrder)
{
	EXPECT_EQ(NetworkAddress("127.0.0.1", 80).host, 0x0100007Fu);
	EXPECT_EQ(NetworkAddress("10.1.2.3", 80).host, 0x0302010Au);
	EXPECT_EQ(NetworkAddress("localhost", 80).host, 0x0100007Fu);
	EXPECT_EQ(NetworkAddress("127.0.0.1", 80).port, 80);
	EXPECT_EQ(NetworkAddress("no.such.host.invalid", 80).host, 0u);
	EXPECT_EQ(NetworkAddress(String(), 80).host, 0u);
	EXPECT_EQ(NetworkAddress(7u, 9).host, 7u);
}

TEST_F(NetworkTest, ThreeClientsExchangeManyMessagesOfMixedSizes)
{
	ConnectClients(3);
	const std::size_t sizes[] = {0, 1, 3, 4, 100, 1400, 5000, 70000};
	constexpr int Messages = 120;
	for (int index = 0; index < Messages; ++index)
	{
		for (std::size_t n = 0; n < clients.size(); ++n)
		{
			const std::size_t size = sizes[index % std::size(sizes)];
			const auto payload = size == 0 ? nullptr : BufferOf(Pattern(int(n), index, size));
			ASSERT_TRUE(clients[n]->Send(1000 * int(n + 1) + index, payload));
		}
	}
	PumpUntil([&] { return atserver.size() == clients.size() * Messages; });

	// Each client's messages arrive whole and in order, carrying the sender and channel 0.
	std::map<const Peer*, std::vector<Received>> bysender;
	for (const Received& event : atserver)
	{
		ASSERT_NE(event.peer, nullptr) << event.id;
		EXPECT_EQ(event.channel, 0u);
		bysender[event.peer.get()].push_back(event);
	}
	ASSERT_EQ(bysender.size(), 3u);
	std::map<int, std::shared_ptr<Peer>> peerofclient;
	for (auto& [peer, events] : bysender)
	{
		ASSERT_EQ(events.size(), std::size_t(Messages));
		const int n = events[0].id / 1000 - 1;
		peerofclient[n] = events[0].peer;
		for (int index = 0; index < Messages; ++index)
		{
			const std::size_t size = sizes[index % std::size(sizes)];
			EXPECT_EQ(events[index].id, 1000 * (n + 1) + index);
			EXPECT_EQ(events[index].bytes, size == 0 ? "<null>" : Pattern(n, index, size)) << index;
		}
	}

	// Replies to each, and broadcasts to all, in every form of payload.
	atserver.clear();
	for (int n = 0; n < 3; ++n)
	{
		EXPECT_TRUE(server->Send(peerofclient[n], 7));
		EXPECT_TRUE(server->Send(peerofclient[n], 8, "ab"));
		EXPECT_TRUE(server->Send(peerofclient[n], 9, WString(u"h\u00e9")));
		EXPECT_TRUE(server->Send(peerofclient[n], 10, BufferOf(Pattern(n, 0, 200000))));
		EXPECT_FALSE(server->Send(peerofclient[n], 11, ""));
		EXPECT_FALSE(server->Send(peerofclient[n], 11, WString()));
	}
	server->Broadcast(20, BufferOf("all"));
	server->Broadcast(21);
	server->Broadcast(22, "");
	server->Broadcast(23, String("text"));
	PumpUntil([&] {
		for (const auto& events : atclient)
		{
			if (events.size() < 7) return false;
		}
		return true;
	});
	for (int n = 0; n < 3; ++n)
	{
		const auto& got = atclient[n];
		ASSERT_EQ(got.size(), 7u);
		EXPECT_EQ(got[0].id, 7);
		EXPECT_EQ(got[0].bytes, "<null>");
		EXPECT_EQ(got[0].peer, nullptr);
		EXPECT_EQ(got[1].id, 8);
		EXPECT_EQ(got[1].bytes, std::string("ab\0", 3));
		EXPECT_EQ(got[2].id, 9);
		EXPECT_EQ(got[2].bytes, std::string("h\0\xe9\0\0\0", 6));
		EXPECT_EQ(got[3].id, 10);
		EXPECT_EQ(got[3].bytes, Pattern(n, 0, 200000));
		EXPECT_EQ(got[4].id, 20);
		EXPECT_EQ(got[4].bytes, "all");
		EXPECT_EQ(got[5].id, 21);
		EXPECT_EQ(got[5].bytes, "<null>");
		EXPECT_EQ(got[6].id, 23);
		EXPECT_EQ(got[6].bytes, std::string("text\0", 5));
	}
	EXPECT_TRUE(atserver.empty());

	// Texts from a client: the bytes and a zero, the units and a zero unit; empty ones not at all.
	EXPECT_TRUE(clients[0]->Send(30, "ab"));
	EXPECT_TRUE(clients[0]->Send(31, WString(u"x")));
	EXPECT_FALSE(clients[0]->Send(32, ""));
	EXPECT_FALSE(clients[0]->Send(32, String()));
	PumpUntil([&] { return atserver.size() == 2; });
	EXPECT_EQ(atserver[0].bytes, std::string("ab\0", 3));
	EXPECT_EQ(atserver[1].bytes, std::string("x\0\0\0", 4));
	EXPECT_EQ(atserver[1].peer, peerofclient[0]);
}

TEST_F(NetworkTest, EveryKindOfDisconnection)
{
	ConnectClients(4);
	std::map<int, std::shared_ptr<Peer>> peerofclient;
	for (std::size_t n = 0; n < clients.size(); ++n) ASSERT_TRUE(clients[n]->Send(int32_t(n) + 1));
	PumpUntil([&] { return atserver.size() == clients.size(); });
	for (const Received& event : atserver) peerofclient[event.id - 1] = event.peer;
	atserver.clear();

	// An orderly end asked for by the client: -2 on both sides, the server's with the peer.
	clients[0]->Disconnect(false);
	EXPECT_TRUE(clients[0]->IsConnected());
	PumpUntil([&] { return atserver.size() == 1 && atclient[0].size() == 1; });
	EXPECT_EQ(atserver[0].id, -2);
	EXPECT_EQ(atserver[0].peer, peerofclient[0]);
	EXPECT_EQ(atclient[0][0].id, -2);
	EXPECT_EQ(atclient[0][0].peer, nullptr);
	EXPECT_FALSE(clients[0]->IsConnected());
	EXPECT_FALSE(clients[0]->Send(1));
	// The old peer reaches nobody, even once its slot serves someone else.
	EXPECT_FALSE(server->Send(peerofclient[0], 1));

	// An orderly end asked for by the server.
	atserver.clear();
	server->Disconnect(peerofclient[1], false);
	EXPECT_FALSE(server->Send(peerofclient[1], 1));
	PumpUntil([&] { return atserver.size() == 1 && atclient[1].size() == 1; });
	EXPECT_EQ(atserver[0].id, -2);
	EXPECT_EQ(atserver[0].peer, peerofclient[1]);
	EXPECT_EQ(atclient[1][0].id, -2);

	// Forced by the server: nothing at the server, the client hears of it.
	atserver.clear();
	server->Disconnect(peerofclient[2], true);
	EXPECT_FALSE(server->Send(peerofclient[2], 1));
	PumpUntil([&] { return atclient[2].size() == 1; });
	EXPECT_EQ(atclient[2][0].id, -2);

	// Forced by the client: no event there, the server hears of it.
	clients[3]->Disconnect(true);
	EXPECT_FALSE(clients[3]->IsConnected());
	EXPECT_EQ(clients[3]->GetPeer(), nullptr);
	PumpUntil([&] { return atserver.size() == 1; });
	EXPECT_EQ(atserver[0].id, -2);
	EXPECT_EQ(atserver[0].peer, peerofclient[3]);
	EXPECT_TRUE(atclient[3].empty());

	// A client connects again through the same object.
	atserver.clear();
	ASSERT_NE(clients[0]->Connect("127.0.0.1", server->GetPort()), nullptr);
	PumpUntil([&] { return atserver.size() == 1 && atclient[0].size() == 2; });
	EXPECT_EQ(atserver[0].id, -1);
	EXPECT_EQ(atclient[0][1].id, -1);
	EXPECT_NE(atserver[0].peer, peerofclient[0]);
	// The new connection takes a slot an ended one left; the old peers still reach nobody.
	for (int n = 0; n < 4; ++n) EXPECT_FALSE(server->Send(peerofclient[n], 1)) << n;
	EXPECT_TRUE(server->Send(atserver[0].peer, 5, "again"));
	PumpUntil([&] { return atclient[0].size() == 3; });
	EXPECT_EQ(atclient[0][2].bytes, std::string("again\0", 6));
}

TEST_F(NetworkTest, APortInUseOrOutOfRangeGivesNoServer)
{
	EXPECT_EQ(CreateServer(server->GetPort()), nullptr);
	EXPECT_EQ(CreateServer(-1), nullptr);
	EXPECT_EQ(CreateServer(65536), nullptr);
	EXPECT_EQ(CreateClient("no.such.host.invalid", server->GetPort()), nullptr);
	EXPECT_EQ(CreateClient("127.0.0.1", 70000), nullptr);
}

// A peer of the library itself, knowing only the wire format: a little-endian 32-bit id, then
// the payload.
TEST_F(NetworkTest, APlainLibraryPeerSpeaksTheWireFormat)
{
	ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
	ASSERT_NE(host, nullptr);
	ENetAddress address = {};
	enet_address_set_host(&address, "127.0.0.1");
	address.port = static_cast<enet_uint16>(server->GetPort());
	ENetPeer* raw = enet_host_connect(host, &address, 2, 0);
	ASSERT_NE(raw, nullptr);
	std::vector<ENetPacket*> packets;
	bool connected = false;
	auto service = [&] {
		ENetEvent event;
		while (enet_host_service(host, &event, 0) > 0)
		{
			if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
			if (event.type == ENET_EVENT_TYPE_RECEIVE) packets.push_back(event.packet);
		}
	};
	auto pumpboth = [&](const std::function<bool()>& done) {
		const auto giveup = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!done() && std::chrono::steady_clock::now() < giveup)
		{
			service();
			for (NetworkEvent event = server->Update(1); event.id != 0; event = server->Update(0)) atserver.push_back(Take(event));
		}
		ASSERT_TRUE(done());
	};
	pumpboth([&] { return connected && atserver.size() == 1; });
	auto peer = atserver[0].peer;
	atserver.clear();

	// Flags: bit 2 reliable, bit 1 sequenced; the receiving side sees how each travelled.
	const std::pair<int32_t, enet_uint32> flags[] = {
		{3, ENET_PACKET_FLAG_RELIABLE}, {2, ENET_PACKET_FLAG_RELIABLE}, {1, 0}, {0, ENET_PACKET_FLAG_UNSEQUENCED}};
	for (const auto& [flag, travelled] : flags) ASSERT_TRUE(server->Send(peer, -0x12345678 + flag, BufferOf("xyz"), 0, flag));
	server->Broadcast(0x01020304, BufferOf(std::string("\0b", 2)));
	pumpboth([&] { return packets.size() == 5; });
	// Unsequenced packets may overtake the others: each is found by its id.
	std::map<int32_t, ENetPacket*> byid;
	for (ENetPacket* packet : packets)
	{
		ASSERT_GE(packet->dataLength, 4u);
		int32_t id = 0;
		std::memcpy(&id, packet->data, 4);
		byid[id] = packet;
	}
	for (const auto& [flag, travelled] : flags)
	{
		const int32_t id = -0x12345678 + flag;
		ASSERT_EQ(byid.count(id), 1u) << flag;
		std::string expected(4, '\0');
		std::memcpy(expected.data(), &id, 4);
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(byid[id]->data), byid[id]->dataLength), expected + "xyz");
		EXPECT_EQ(byid[id]->flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED), travelled) << flag;
	}
	ASSERT_EQ(byid.count(0x01020304), 1u);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(byid[0x01020304]->data), byid[0x01020304]->dataLength), std::string("\x04\x03\x02\x01\0b", 6));
	for (ENetPacket* packet : packets) enet_packet_destroy(packet);

	// Packets from the plain peer: too short for an id, ids below 0 (-1 and -2 would pass for a
	// connection and a disconnection), an id alone, an id with a payload.
	auto send = [&](const std::string& bytes) {
		enet_peer_send(raw, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
	};
	send(std::string("\x01\x02\x03", 3));
	send(std::string("\xff\xff\xff\xff", 4));
	send(std::string("\xfe\xff\xff\xffpayload", 11));
	send(std::string("\xfb\xff\xff\xff", 4));
	send(std::string("\0\0\0\x80", 4));
	send(std::string("\x05\0\0\0", 4));
	send(std::string("\x2a\0\0\0payload", 11));
	pumpboth([&] { return atserver.size() == 2; });
	// The short and negative ones are dropped and read as nothing happening.
	EXPECT_EQ(atserver[0].id, 5);
	EXPECT_EQ(atserver[0].bytes, "<null>");
	EXPECT_EQ(atserver[0].peer, peer);
	EXPECT_EQ(atserver[1].id, 42);
	EXPECT_EQ(atserver[1].bytes, "payload");
	EXPECT_EQ(atserver[1].peer, peer);
	EXPECT_EQ(raw->state, ENET_PEER_STATE_CONNECTED);

	// The same ids from the server never reach a client as events of its own.
	clients.push_back(CreateClient("127.0.0.1", server->GetPort()));
	ASSERT_NE(clients.back(), nullptr);
	PumpUntil([&] { return atserver.size() == 3 && atclient.size() == 1 && atclient[0].size() == 1; });
	ASSERT_EQ(atclient[0].at(0).id, -1);
	const std::shared_ptr<Peer> second = atserver[2].peer;
	atclient[0].clear();
	for (int32_t id : {-2, -1, INT32_MIN, 9}) ASSERT_TRUE(server->Send(second, id, BufferOf("x")));
	PumpUntil([&] { return !atclient[0].empty(); });
	EXPECT_EQ(atclient[0].at(0).id, 9);
	EXPECT_EQ(atclient[0].size(), 1u);
	EXPECT_TRUE(clients.back()->IsConnected());

	// Dropping the server ends the connection at once.
	server.reset();
	bool ended = false;
	const auto giveup = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (!ended && std::chrono::steady_clock::now() < giveup)
	{
		ENetEvent event;
		if (enet_host_service(host, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT) ended = true;
	}
	EXPECT_TRUE(ended);
	enet_host_destroy(host);
}

TEST(NetworkEngineTest, TheEngineStartsTheNetworkLibrary)
{
	ASSERT_NE(GetGameEngine(), nullptr);
	// Made without a Client first: the engine's start has readied the library.
	ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
	EXPECT_NE(host, nullptr);
	if (host != nullptr) enet_host_destroy(host);
}
