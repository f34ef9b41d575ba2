#include <benchmark/benchmark.h>

#include <string>

#include <Orvex.h>

using namespace Orvex;

// Every "a" replaced by "bb": each match changes the length, the case a replace in place makes quadratic.
static void StringReplaceEveryByte(benchmark::State& state)
{
	const String text(std::string(static_cast<std::size_t>(state.range(0)), 'a'));
	for (auto _ : state) benchmark::DoNotOptimize(text.Replace("a", "bb"));
	state.SetComplexityN(state.range(0));
}
BENCHMARK(StringReplaceEveryByte)->RangeMultiplier(4)->Range(1 << 12, 1 << 19)->Complexity();

// Blank splitting of words between long runs of blanks and tabs.
static void StringSplitOnBlanks(benchmark::State& state)
{
	std::string text;
	while (text.size() < static_cast<std::size_t>(state.range(0))) text += "word \t  \t    ";
	const String whole(text);
	for (auto _ : state) benchmark::DoNotOptimize(whole.Split(""));
	state.SetComplexityN(state.range(0));
}
BENCHMARK(StringSplitOnBlanks)->RangeMultiplier(4)->Range(1 << 12, 1 << 19)->Complexity();

// An absolute path of many pieces, a quarter of them "..".
static void RealPathOfManyPieces(benchmark::State& state)
{
	std::u16string path;
	for (int64_t n = 0; n < state.range(0); ++n) path += (n % 4 == 3) ? u"/.." : u"/piece";
	const WString whole(path);
	for (auto _ : state) benchmark::DoNotOptimize(RealPath(whole));
	state.SetComplexityN(state.range(0));
}
BENCHMARK(RealPathOfManyPieces)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();
