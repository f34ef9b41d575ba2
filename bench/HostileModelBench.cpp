// Model files that repeat one thing many times, loaded through LoadModel from memory: a legacy
// model node with many kids (put in the opposite of file order), a glTF file of many empty skins
// over as many nodes (each skin poses the models that use it), and a GMF chain as deep as the
// reader takes, loaded and then copied. The time per item should stay flat as the count grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Entities/Entity.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Models/LoadModel.h"
#include "Classes/Models/Model.h"
#include "PluginSDK/GMFFile.h"
#include "PluginSDK/MemWriter.h"

using namespace Orvex;

namespace
{
	std::shared_ptr<Stream> HostileModelStream(const void* data, size_t size, const std::u16string& name)
	{
		auto stream = CreateBufferStream(nullptr, name);
		stream->Write(data, size);
		stream->Seek(0);
		return stream;
	}

	void HostileModelPut(std::vector<uint8_t>& bytes, int32_t value)
	{
		uint8_t raw[4];
		std::memcpy(raw, &value, 4);
		bytes.insert(bytes.end(), raw, raw + 4);
	}

	// A legacy model file: the file chunk, one node, and that many kid nodes below it.
	std::vector<uint8_t> HostileModelWideNode(int32_t kids)
	{
		auto header = [](std::vector<uint8_t>& bytes, int32_t id, int32_t children, int32_t size) {
			HostileModelPut(bytes, id);
			HostileModelPut(bytes, children);
			HostileModelPut(bytes, size);
		};
		std::vector<uint8_t> matrix(64, 0);
		for (int d = 0; d < 4; ++d)
		{
			const float one = 1.0f;
			std::memcpy(matrix.data() + d * 20, &one, 4);
		}
		std::vector<uint8_t> bytes;
		header(bytes, 1, 1, 4);
		HostileModelPut(bytes, 1);
		header(bytes, 2, kids, 64);
		bytes.insert(bytes.end(), matrix.begin(), matrix.end());
		for (int32_t k = 0; k < kids; ++k)
		{
			header(bytes, 2, 0, 64);
			bytes.insert(bytes.end(), matrix.begin(), matrix.end());
		}
		return bytes;
	}

	void HostileModelMDLKids(benchmark::State& state)
	{
		const auto bytes = HostileModelWideNode(int32_t(state.range(0)));
		for (auto _ : state)
		{
			auto model = LoadModel(nullptr, HostileModelStream(bytes.data(), bytes.size(), u"wide.mdl"), LOAD_NO_CACHE);
			if (!model || model->kids.size() != size_t(state.range(0))) state.SkipWithError("the model did not load whole");
			benchmark::DoNotOptimize(model);
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}

	// A glTF document of one root over nodes - 1 empty nodes, each but the root using a skin of
	// its own, the skins without joints.
	std::string HostileModelSkins(int32_t nodes)
	{
		nlohmann::json document = {{"asset", {{"version", "2.0"}}}, {"scene", 0}, {"scenes", {{{"nodes", {0}}}}}};
		nlohmann::json children = nlohmann::json::array();
		for (int32_t n = 1; n < nodes; ++n) children.push_back(n);
		document["nodes"] = nlohmann::json::array({{{"children", children}}});
		document["skins"] = nlohmann::json::array();
		for (int32_t n = 1; n < nodes; ++n)
		{
			document["nodes"].push_back({{"skin", n - 1}});
			document["skins"].push_back({{"joints", nlohmann::json::array()}});
		}
		return document.dump();
	}

	void HostileModelGLTFSkins(benchmark::State& state)
	{
		const std::string text = HostileModelSkins(int32_t(state.range(0)));
		for (auto _ : state)
		{
			auto model = LoadModel(nullptr, HostileModelStream(text.data(), text.size(), u"skins.gltf"), LOAD_NO_CACHE);
			if (!model) state.SkipWithError("the model did not load");
			benchmark::DoNotOptimize(model);
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}

	// A GMF image of a chain of that many nodes, each the parent of the next.
	std::vector<uint8_t> HostileModelChain(int32_t length)
	{
		PluginSDK::GMFFile file;
		PluginSDK::GMFNode* at = new PluginSDK::GMFNode(&file, 0);
		for (int32_t n = 1; n < length; ++n)
		{
			auto* kid = new PluginSDK::GMFNode(&file, 0);
			kid->SetParent(at);
			at = kid;
		}
		PluginSDK::MemWriter writer;
		file.Save(writer);
		const auto* data = static_cast<const uint8_t*>(writer.Data());
		return std::vector<uint8_t>(data, data + writer.GetSize());
	}

	void HostileModelGMFChain(benchmark::State& state)
	{
		const auto bytes = HostileModelChain(int32_t(state.range(0)));
		for (auto _ : state)
		{
			auto model = LoadModel(nullptr, HostileModelStream(bytes.data(), bytes.size(), u"chain.gmf"), LOAD_NO_CACHE);
			if (!model) state.SkipWithError("the model did not load");
			auto copy = model ? model->Instantiate(nullptr, true, true) : nullptr;
			benchmark::DoNotOptimize(copy);
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}
}

BENCHMARK(HostileModelMDLKids)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(HostileModelGLTFSkins)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(HostileModelGMFChain)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
