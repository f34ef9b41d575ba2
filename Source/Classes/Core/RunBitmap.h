#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace Orvex::Core
{
	// The ids below a mark cut into runs, live or free, kept as bits: one at the first id of every
	// run (a run ends where the next one starts, or at the mark) and one more there when the run is
	// free. Adjacent free runs stay apart because each keeps its own start. A hierarchy of summary
	// words finds the next start above an id, and a tree of 16-way maxima over the longest free
	// run starting in each word of 64 ids finds the lowest free run of at least some length; so
	// every operation reads and writes a bounded number of cache lines, however many runs there
	// are. Memory grows with the mark: about 20 bytes per 64 ids below it.
	class RunBitmap
	{
		// 64 ids: the first ids of runs, and which of those runs are free (a subset).
		struct Word
		{
			uint64_t starts = 0;
			uint64_t free = 0;
		};

		int32_t mark = 0;
		std::vector<Word> words;
		// summaries[0] has a bit per word that holds a start, summaries[k] a bit per word of
		// summaries[k - 1] that is not zero. The last level is one word.
		std::vector<std::vector<uint64_t>> summaries;
		// longest[0] holds, per word, the longest free run that starts in it; longest[k] the
		// greatest of each 16 entries of longest[k - 1]. Every level is a multiple of 16 long and
		// the last is 16.
		std::vector<std::vector<int32_t>> longest;
		// Per word, how many of its free runs are as long as its longest: only when the last of
		// them goes must the word be measured again.
		std::vector<uint8_t> longestcount;
		// Most requests are a few ids long. For each count c from 1 to SMALL, a hierarchy of bits
		// says which words hold a free run of at least c: bit w of fits[0][(w / 64) * SMALL + c - 1]
		// is word w's, and each level above has a bit per non-zero word of the level below (the
		// last level is one word per count). A first fit of a small count scans these instead of
		// walking the maxima, and the maxima above level 0 need only follow runs longer than
		// SMALL: an entry there is the greatest below it, or anything up to SMALL where that
		// greatest is at most SMALL. The SMALL words of one group share a cache line.
		static constexpr int32_t SMALL = 8;
		std::vector<std::vector<uint64_t>> fits;

		// Makes room for starts at ids up to id.
		void Reserve(int64_t id);
		void Rebuild();
		void SetStart(int64_t id);
		void ClearStart(int64_t id);
		// The lowest run start at or above id, or the mark when there is none.
		int64_t NextStart(int64_t id) const;
		// The lowest run start in the words after this one, or the mark.
		int64_t NextStartAfter(std::size_t word) const;
		// Where the run that starts at the bit of the word ends.
		int64_t RunEnd(std::size_t word, int bit) const;
		// The lowest free start in the word whose run is at least count (1 to 64) long, or -1.
		int LowestFitIn(std::size_t word, int32_t count) const;
		// The longest free run that starts in the word, and how many are that long.
		int32_t LongestFreeIn(std::size_t word, uint32_t& many) const;
		// Measures the word again and updates the maxima above it.
		void Refresh(std::size_t word);
		// The word's longest free run changes from was to now: the small-count bits follow.
		void RefitSmall(std::size_t word, int32_t was, int32_t now);
		void SetFit(std::size_t word, int32_t count);
		void ClearFit(std::size_t word, int32_t count);
		// The lowest word with a free run of at least count (1 to SMALL), or -1.
		int64_t LowestFitWord(int32_t count) const;
		// A free run of this length now starts in the word. Called once the bits show it.
		void AddFree(std::size_t word, int32_t length);
		// The free run of this length that started in the word is gone. Called once the bits no
		// longer show it, and before they show any run added with it, which AddFree counts.
		void RemoveFree(std::size_t word, int32_t length);

	public:
		RunBitmap();

		// The lowest id never handed out above every live run.
		int32_t Mark() const
		{
			return mark;
		}

		bool IsLiveStart(int32_t id) const
		{
			if (id < 0 || id >= mark) return false;
			const Word& word = words[std::size_t(id) >> 6];
			const uint64_t bit = uint64_t(1) << (id & 63);
			return (word.starts & bit) != 0 && (word.free & bit) == 0;
		}

		// The length of the run (live or free) that starts at first.
		int32_t Length(int32_t first) const;
		// The lowest free run at least count long; false when there is none.
		bool FirstFit(int32_t count, int32_t& first, int32_t& length) const;
		// The free run (first, length) that FirstFit found becomes a live run of count ids; what is
		// left of it stays free after it.
		void TakeFront(int32_t first, int32_t length, int32_t count);
		// A live run of count ids at the mark; the mark moves past it. The caller keeps the mark
		// within 32 bits.
		void Append(int32_t count);
		// The live run that starts at first becomes free. It joins the free run that starts right
		// after it, if any, but not one that ends right before it; when it ends at the mark, the
		// mark comes down to first instead.
		void Release(int32_t first);

		// Every free run, first id to length.
		std::map<int32_t, int32_t> FreeRuns() const;
	};
}
