// Loading a 50 MB WAV into an OpenAL buffer: the engine's LoadSound (file read, WAV reader, upload)
// against libsndfile reading the same file into memory plus alBufferData. Runs on OpenAL's null device.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Assets/Sound.h"
#include "Classes/Files/LoadFlags.h"

namespace
{
	// 16-bit stereo at 44100 Hz: 50 MB is about 297 seconds.
	const std::filesystem::path& SoundLoadBenchFile()
	{
		static const std::filesystem::path file = [] {
			// The final 0 keeps a driver already chosen in the environment. It has to be set
			// before OpenAL opens its device.
			setenv("ALSOFT_DRIVERS", "null", 0);
			const auto path = std::filesystem::temp_directory_path() / ("orvex-soundbench-" + std::to_string(getpid()) + ".wav");
			// 297 s * 44,100 frames * 2 channels * 2 bytes is 52,390,800 bytes of samples.
			const std::string command = "sox -q -n -r 44100 -c 2 -b 16 '" + path.string() + "' synth 297 sine 440";
			if (std::system(command.c_str()) != 0) std::abort();
			std::atexit([] { std::filesystem::remove(SoundLoadBenchFile()); });
			return path;
		}();
		return file;
	}

	void LoadSoundEngine(benchmark::State& state)
	{
		const auto& file = SoundLoadBenchFile();
		const std::string narrow = file.string();
		// Each byte becomes one UTF-16 unit, so this holds for ASCII paths only.
		const std::u16string wide(narrow.begin(), narrow.end());
		for (auto _ : state)
		{
			// Asks for no caching, so that every iteration loads the file anew.
			auto sound = Orvex::LoadSound(wide, Orvex::LOAD_NO_CACHE | Orvex::LOAD_QUIET);
			if (sound == nullptr) state.SkipWithError("load failed");
			benchmark::DoNotOptimize(sound);
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(file)));
	}
	BENCHMARK(LoadSoundEngine)->Unit(benchmark::kMillisecond);

	void LoadSoundLibsndfile(benchmark::State& state)
	{
		const auto& file = SoundLoadBenchFile();
		// The AL calls below need a current context, which has to exist before the loop.
		if (!Orvex::InitializeSound()) state.SkipWithError("no device");
		for (auto _ : state)
		{
			SF_INFO info = {};
			SNDFILE* handle = sf_open(file.string().c_str(), SFM_READ, &info);
			if (handle == nullptr)
			{
				state.SkipWithError("sf_open failed");
				break;
			}
			// A frame is one sample per channel, so stereo needs twice as many shorts as frames;
			// sf_readf_short, in turn, counts frames.
			std::vector<short> samples(size_t(info.frames) * size_t(info.channels));
			sf_readf_short(handle, samples.data(), info.frames);
			sf_close(handle);
			ALuint buffer = 0;
			alGenBuffers(1, &buffer);
			// The size is in bytes, hence the factor of sizeof(short). alBufferData copies the
			// samples, so the vector may go afterwards.
			alBufferData(buffer, info.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * sizeof(short)), info.samplerate);
			// Deleted every time, so that the 50 MB buffers don't pile up over the iterations.
			alDeleteBuffers(1, &buffer);
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(file)));
	}
	BENCHMARK(LoadSoundLibsndfile)->Unit(benchmark::kMillisecond);
}
