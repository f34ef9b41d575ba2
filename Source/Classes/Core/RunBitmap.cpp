#include "RunBitmap.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <smmintrin.h>
// The build targets plain SSE2, where a greatest of 16 takes four instructions per step; where the
// processor has SSE4.1 (nearly every one still in use), maxima are recomputed with its max.
#define RUNBITMAP_WIDE_MAXIMA 1
#endif
#endif

namespace Orvex::Core
{
	namespace
	{
		constexpr std::size_t FANOUT = 16;

		uint64_t IdBit(int64_t id)
		{
			return uint64_t(1) << (id & 63);
		}

		// The first of 16 entries that is at least count (above 0), or -1.
		[[gnu::always_inline]] inline int32_t LowestEntryAtLeast(const int32_t* entries, int32_t count)
		{
#if defined(__SSE2__)
			// Four compares of four, narrowed to one mask of 16 bits.
			const __m128i below = _mm_set1_epi32(count - 1);
			const auto above = [&](int n) { return _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + n)), below); };
			const __m128i low = _mm_packs_epi32(above(0), above(4));
			const __m128i high = _mm_packs_epi32(above(8), above(12));
			const uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
			uint32_t hits = 0;
			for (uint32_t n = 0; n < FANOUT; ++n) hits |= uint32_t(entries[n] >= count) << n;
#endif
			return hits == 0 ? -1 : std::countr_zero(hits);
		}

		[[gnu::always_inline]] inline int32_t GreatestEntry(const int32_t* entries)
		{
#if defined(__SSE2__)
			const auto load = [&](int n) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + n)); };
			const auto greater = [](__m128i a, __m128i b) {
				const __m128i above = _mm_cmpgt_epi32(a, b);
				return _mm_or_si128(_mm_and_si128(above, a), _mm_andnot_si128(above, b));
			};
			__m128i greatest = greater(greater(load(0), load(4)), greater(load(8), load(12)));
			greatest = greater(greatest, _mm_shuffle_epi32(greatest, 0x4E));
			greatest = greater(greatest, _mm_shuffle_epi32(greatest, 0xB1));
			return _mm_cvtsi128_si32(greatest);
#else
			int32_t greatest = 0;
			for (uint32_t n = 0; n < FANOUT; ++n) greatest = std::max(greatest, entries[n]);
			return greatest;
#endif
		}

#if defined(RUNBITMAP_WIDE_MAXIMA)
		[[gnu::target("sse4.1")]] inline int32_t GreatestEntryWide(const int32_t* entries)
		{
			const auto load = [&](int n) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + n)); };
			__m128i greatest = _mm_max_epi32(_mm_max_epi32(load(0), load(4)), _mm_max_epi32(load(8), load(12)));
			greatest = _mm_max_epi32(greatest, _mm_shuffle_epi32(greatest, 0x4E));
			greatest = _mm_max_epi32(greatest, _mm_shuffle_epi32(greatest, 0xB1));
			return _mm_cvtsi128_si32(greatest);
		}

		bool HasWideMaxima()
		{
			static const bool wide = [] {
				__builtin_cpu_init();
				return __builtin_cpu_supports("sse4.1") != 0;
			}();
			return wide;
		}
#endif

		// An entry of level 0 fell from fallen: each level above whose entry was fallen takes the
		// greatest of its group, until a level's entry stays as it was.
		template <int32_t (*Greatest)(const int32_t*)>
		[[gnu::always_inline]] inline void RaiseFallen(std::vector<std::vector<int32_t>>& longest, std::size_t index, int32_t fallen)
		{
			for (std::size_t level = 1; level < longest.size(); ++level)
			{
				const std::size_t group = index / FANOUT;
				int32_t& above = longest[level][group];
				// Another entry of the group was greater than the one that fell, and stays greatest.
				if (above != fallen) return;
				const int32_t greatest = Greatest(&longest[level - 1][group * FANOUT]);
				if (above == greatest) return;
				above = greatest;
				index = group;
			}
		}

		void RaiseFallenNarrow(std::vector<std::vector<int32_t>>& longest, std::size_t index, int32_t fallen)
		{
			RaiseFallen<GreatestEntry>(longest, index, fallen);
		}

#if defined(RUNBITMAP_WIDE_MAXIMA)
		[[gnu::target("sse4.1")]] void RaiseFallenWide(std::vector<std::vector<int32_t>>& longest, std::size_t index, int32_t fallen)
		{
			RaiseFallen<GreatestEntryWide>(longest, index, fallen);
		}
#endif
	}

	RunBitmap::RunBitmap()
	{
		words.resize(FANOUT);
		longest.emplace_back(FANOUT, 0);
		longestcount.resize(FANOUT, 0);
		Rebuild();
	}

	void RunBitmap::Reserve(int64_t id)
	{
		const std::size_t needed = std::size_t(id >> 6) + 1;
		if (needed <= words.size()) return;
		// Doubling keeps the cost of the rebuilds to a constant share of the ids handed out.
		const std::size_t size = std::bit_ceil(needed);
		words.resize(size);
		longest.resize(1);
		longest[0].resize(size, 0);
		longestcount.resize(size, 0);
		Rebuild();
	}

	void RunBitmap::Rebuild()
	{
		summaries.clear();
		std::size_t below = words.size();
		do
		{
			std::vector<uint64_t> level((below + 63) / 64, 0);
			for (std::size_t n = 0; n < below; ++n)
			{
				const bool set = summaries.empty() ? words[n].starts != 0 : summaries.back()[n] != 0;
				if (set) level[n >> 6] |= IdBit(int64_t(n));
			}
			below = level.size();
			summaries.push_back(std::move(level));
		} while (below > 1);

		fits.clear();
		below = words.size();
		do
		{
			const std::size_t groups = (below + 63) / 64;
			fits.emplace_back(groups * SMALL, 0);
			below = groups;
		} while (below > 1);
		for (std::size_t n = 0; n < words.size(); ++n) RefitSmall(n, 0, longest[0][n]);

		longest.resize(1);
		while (longest.back().size() > FANOUT)
		{
			const std::vector<int32_t>& lower = longest.back();
			const std::size_t groups = lower.size() / FANOUT;
			std::vector<int32_t> level(std::max(FANOUT, (groups + FANOUT - 1) / FANOUT * FANOUT), 0);
			for (std::size_t group = 0; group < groups; ++group) level[group] = GreatestEntry(&lower[group * FANOUT]);
			longest.push_back(std::move(level));
		}
	}

	// The small steps below run a few times in every allocation and release; as calls they cost about a
	// tenth of each operation, so they are kept inline.
	[[gnu::always_inline]] inline void RunBitmap::SetStart(int64_t id)
	{
		std::size_t index = std::size_t(id >> 6);
		const bool wasempty = words[index].starts == 0;
		words[index].starts |= IdBit(id);
		if (!wasempty) return;
		for (auto& level : summaries)
		{
			uint64_t& word = level[index >> 6];
			const bool waszero = word == 0;
			word |= IdBit(int64_t(index));
			if (!waszero) return;
			index >>= 6;
		}
	}

	[[gnu::always_inline]] inline void RunBitmap::ClearStart(int64_t id)
	{
		std::size_t index = std::size_t(id >> 6);
		words[index].starts &= ~IdBit(id);
		words[index].free &= ~IdBit(id);
		if (words[index].starts != 0) return;
		for (auto& level : summaries)
		{
			uint64_t& word = level[index >> 6];
			word &= ~IdBit(int64_t(index));
			if (word != 0) return;
			index >>= 6;
		}
	}

	inline int64_t RunBitmap::NextStart(int64_t id) const
	{
		const std::size_t index = std::size_t(id >> 6);
		if (index >= words.size()) return mark;
		// Mostly the next run starts in the same word.
		const uint64_t here = words[index].starts & (~uint64_t(0) << (id & 63));
		if (here != 0) return int64_t(index << 6) + std::countr_zero(here);
		return NextStartAfter(index);
	}

	int64_t RunBitmap::NextStartAfter(std::size_t index) const
	{
		// Up the summaries to the first level with a set bit after the words passed so far ...
		++index;
		std::size_t level = 0;
		for (;; ++level)
		{
			if (level == summaries.size()) return mark;
			const std::vector<uint64_t>& bits = summaries[level];
			const std::size_t word = index >> 6;
			if (word >= bits.size()) return mark;
			const uint64_t after = bits[word] & (~uint64_t(0) << (index & 63));
			if (after != 0)
			{
				index = (word << 6) + std::countr_zero(after);
				break;
			}
			index = word + 1;
		}
		// ... then down along the lowest set bits. No run starts at or above the mark.
		while (level > 0)
		{
			--level;
			index = (index << 6) + std::countr_zero(summaries[level][index]);
		}
		return int64_t(index << 6) + std::countr_zero(words[index].starts);
	}

	[[gnu::always_inline]] inline void RunBitmap::RefitSmall(std::size_t word, int32_t was, int32_t now)
	{
		if (now > was)
		{
			for (int32_t count = was + 1; count <= std::min(now, SMALL); ++count) SetFit(word, count);
		}
		else
		{
			for (int32_t count = now + 1; count <= std::min(was, SMALL); ++count) ClearFit(word, count);
		}
	}

	[[gnu::always_inline]] inline void RunBitmap::SetFit(std::size_t index, int32_t count)
	{
		for (auto& level : fits)
		{
			uint64_t& bits = level[(index >> 6) * SMALL + std::size_t(count - 1)];
			const bool waszero = bits == 0;
			bits |= IdBit(int64_t(index));
			if (!waszero) return;
			index >>= 6;
		}
	}

	[[gnu::always_inline]] inline void RunBitmap::ClearFit(std::size_t index, int32_t count)
	{
		for (auto& level : fits)
		{
			uint64_t& bits = level[(index >> 6) * SMALL + std::size_t(count - 1)];
			bits &= ~IdBit(int64_t(index));
			if (bits != 0) return;
			index >>= 6;
		}
	}

	[[gnu::always_inline]] inline int64_t RunBitmap::LowestFitWord(int32_t count) const
	{
		const std::size_t slot = std::size_t(count - 1);
		const uint64_t top = fits.back()[slot];
		if (top == 0) return -1;
		std::size_t index = std::size_t(std::countr_zero(top));
		for (std::size_t level = fits.size() - 1; level > 0; --level) index = (index << 6) + std::size_t(std::countr_zero(fits[level - 1][index * SMALL + slot]));
		return int64_t(index);
	}

	int32_t RunBitmap::LongestFreeIn(std::size_t index, uint32_t& many) const
	{
		const Word& word = words[index];
		many = 0;
		if (word.free == 0) return 0;
		// Every free run but the last has a later start in this word to end at.
		const int last = 63 - std::countl_zero(word.free);
		int32_t best = int32_t(RunEnd(index, last) - (int64_t(index << 6) + last));
		many = 1;
		for (uint64_t free = word.free & ~IdBit(last); free != 0; free &= free - 1)
		{
			const int bit = std::countr_zero(free);
			const int32_t length = int32_t(std::countr_zero(word.starts & (~uint64_t(1) << bit)) - bit);
			// Without branches: which way each comparison goes is as random as the runs.
			many = length > best ? 1 : many + uint32_t(length == best);
			best = std::max(best, length);
		}
		return best;
	}

	[[gnu::always_inline]] inline int RunBitmap::LowestFitIn(std::size_t index, int32_t count) const
	{
		const uint64_t free = words[index].free;
		// Every free run is at least one id long.
		if (count == 1) return free == 0 ? -1 : std::countr_zero(free);
		// Where runs end: the starts in this word and the next, and the mark.
		unsigned __int128 ends = words[index].starts;
		if (index + 1 < words.size()) ends |= static_cast<unsigned __int128>(words[index + 1].starts) << 64;
		const int64_t past = int64_t(mark) - int64_t(index << 6);
		if (past < 128) ends |= static_cast<unsigned __int128>(1) << past;
		// Bit b of blocked: a run ends at one of b + 1 to b + count - 1, so a run from b is shorter
		// than count. Each step doubles the span of ids covered.
		unsigned __int128 blocked = ends >> 1;
		const int32_t span = count - 1;
		int32_t covered = 1;
		for (; covered * 2 <= span; covered *= 2) blocked |= blocked >> covered;
		if (covered < span) blocked |= blocked >> (span - covered);
		const uint64_t fits = free & ~static_cast<uint64_t>(blocked);
		return fits == 0 ? -1 : std::countr_zero(fits);
	}

	[[gnu::always_inline]] inline int64_t RunBitmap::RunEnd(std::size_t index, int bit) const
	{
		// Bit 63 has nothing after it in this word.
		const uint64_t later = bit == 63 ? 0 : words[index].starts & (~uint64_t(1) << bit);
		return later != 0 ? int64_t(index << 6) + std::countr_zero(later) : NextStart(int64_t(index + 1) << 6);
	}

	[[gnu::always_inline]] inline void RunBitmap::AddFree(std::size_t index, int32_t length)
	{
		int32_t& entry = longest[0][index];
		if (entry == length)
		{
			++longestcount[index];
			return;
		}
		if (entry > length) return;
		RefitSmall(index, entry, length);
		entry = length;
		longestcount[index] = 1;
		// Runs of SMALL or fewer ids are found through the fit bits alone.
		if (length <= SMALL) return;
		for (std::size_t level = 1; level < longest.size(); ++level)
		{
			index /= FANOUT;
			int32_t& above = longest[level][index];
			if (above >= length) return;
			above = length;
		}
	}

	[[gnu::always_inline]] inline void RunBitmap::RemoveFree(std::size_t index, int32_t length)
	{
		// A shorter run than the word's longest, or one of several that long, changes nothing
		// above it.
		if (longest[0][index] != length || --longestcount[index] != 0) return;
		Refresh(index);
	}

	void RunBitmap::Refresh(std::size_t index)
	{
		uint32_t many = 0;
		const int32_t value = LongestFreeIn(index, many);
		longestcount[index] = uint8_t(many);
		const int32_t fallen = longest[0][index];
		if (fallen == value) return;
		RefitSmall(index, fallen, value);
		longest[0][index] = value;
		if (fallen <= SMALL) return;
#if defined(RUNBITMAP_WIDE_MAXIMA)
		if (HasWideMaxima())
		{
			RaiseFallenWide(longest, index, fallen);
			return;
		}
#endif
		RaiseFallenNarrow(longest, index, fallen);
	}

	int32_t RunBitmap::Length(int32_t first) const
	{
		return int32_t(NextStart(int64_t(first) + 1) - first);
	}

	bool RunBitmap::FirstFit(int32_t count, int32_t& first, int32_t& length) const
	{
		// Down the fit bits or the maxima to the lowest word where a long enough free run
		// starts ...
		std::size_t index = 0;
		if (count <= SMALL)
		{
			const int64_t word = LowestFitWord(count);
			if (word < 0) return false;
			index = std::size_t(word);
		}
		else
		{
			const int32_t entry = LowestEntryAtLeast(longest.back().data(), count);
			if (entry < 0) return false;
			index = std::size_t(entry);
			for (std::size_t level = longest.size() - 1; level > 0; --level)
			{
				index = index * FANOUT + std::size_t(LowestEntryAtLeast(&longest[level - 1][index * FANOUT], count));
			}
		}
		// ... and in it to the lowest such run.
		const int64_t base = int64_t(index << 6);
		if (count <= 64)
		{
			const int bit = LowestFitIn(index, count);
			if (bit < 0) return false;
			first = int32_t(base + bit);
			length = int32_t(RunEnd(index, bit) - first);
			return true;
		}
		for (uint64_t free = words[index].free; free != 0; free &= free - 1)
		{
			const int bit = std::countr_zero(free);
			const int64_t end = RunEnd(index, bit);
			if (end - (base + bit) >= count)
			{
				first = int32_t(base + bit);
				length = int32_t(end - first);
				return true;
			}
		}
		return false;
	}

	void RunBitmap::TakeFront(int32_t first, int32_t length, int32_t count)
	{
		const std::size_t index = std::size_t(first) >> 6;
		words[index].free &= ~IdBit(first);
		RemoveFree(index, length);
		if (length > count)
		{
			const int64_t rest = int64_t(first) + count;
			SetStart(rest);
			words[std::size_t(rest >> 6)].free |= IdBit(rest);
			AddFree(std::size_t(rest >> 6), length - count);
		}
	}

	void RunBitmap::Append(int32_t count)
	{
		Reserve(mark);
		SetStart(mark);
		mark += count;
	}

	void RunBitmap::Release(int32_t first)
	{
		int64_t end = NextStart(int64_t(first) + 1);
		if (end == mark)
		{
			ClearStart(first);
			mark = first;
			return;
		}
		const int64_t after = end;
		const std::size_t afterindex = std::size_t(after >> 6);
		if ((words[afterindex].free & IdBit(after)) != 0)
		{
			end = NextStart(after + 1);
			ClearStart(after);
			RemoveFree(afterindex, int32_t(end - after));
			if (end == mark)
			{
				ClearStart(first);
				mark = first;
				return;
			}
		}
		const std::size_t index = std::size_t(first) >> 6;
		words[index].free |= IdBit(first);
		AddFree(index, int32_t(end - first));
	}

	std::map<int32_t, int32_t> RunBitmap::FreeRuns() const
	{
		std::map<int32_t, int32_t> runs;
		for (std::size_t index = 0; index < words.size(); ++index)
		{
			for (uint64_t free = words[index].free; free != 0; free &= free - 1)
			{
				const int32_t first = int32_t((index << 6) + std::size_t(std::countr_zero(free)));
				runs[first] = Length(first);
			}
		}
		return runs;
	}
}
