// Messages through a Server and a Client on loopback: a batch of reliable 1 KiB messages from the
// client, serviced from one thread until the server has them all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "Classes/Files/Buffer.h"
#include "Classes/Files/Client.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/Server.h"

using namespace Orvex;

namespace
{
	void ClientToServer(benchmark::State& state)
	{
		SetPrintEnabled(false);
		auto server = CreateServer(0);
		auto client = CreateClient("127.0.0.1", server->GetPort());
		bool up = false;
		const auto giveup = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!up && std::chrono::steady_clock::now() < giveup)
		{
			server->Update(1);
			up = client->Update(1).id == -1;
		}
		if (!up)
		{
			state.SkipWithError("no connection");
			return;
		}
		const int64_t batch = state.range(0);
		auto payload = CreateBuffer(1024);
		std::memset(payload->GetData(), 7, 1024);
		for (auto _ : state)
		{
			for (int64_t n = 0; n < batch; ++n) client->Send(1, payload);
			int64_t received = 0;
			while (received < batch)
			{
				client->Update(0);
				if (server->Update(1).id == 1) ++received;
			}
		}
		state.SetItemsProcessed(state.iterations() * batch);
		state.SetBytesProcessed(state.iterations() * batch * 1028);
	}
	BENCHMARK(ClientToServer)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
}
