/*
 * Generates pseudo-random numbers from a block of N state words. Seeding fills the block and marks
 * it used up; Int32 renews the whole block when it runs out, then scrambles one word per draw, and
 * the other draws are built on Int32. The free functions share one static generator without a
 * lock, so each draw moves the sequence on for every other caller.
 */
#include "MersenneTwister.h"

namespace Orvex
{
	namespace Core
	{
		namespace
		{
			constexpr int M = 397;
			constexpr uint32_t MATRIXA = 0x9908b0dfu;
			constexpr uint32_t UPPERMASK = 0x80000000u;
			constexpr uint32_t LOWERMASK = 0x7fffffffu;
		}

		void MersenneTwister::Seed(uint32_t seed)
		{
			state[0] = seed;
			for (int i = 1; i < N; ++i) state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + uint32_t(i);
			// Marks all words as used, so the next draw renews the block before returning
			// anything.
			index = N;
		}

		void MersenneTwister::SeedByArray(const uint32_t* keys, int32_t length)
		{
			Seed(19650218u);
			int i = 1;
			int j = 0;
			// The reference loops over the keys at least N times; an empty key list still mixes.
			for (int k = (N > length ? N : length); k > 0; --k)
			{
				const uint32_t key = length > 0 ? keys[j] : 0;
				state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1664525u)) + key + uint32_t(j);
				++i;
				++j;
				if (i >= N)
				{
					// The recurrence reads state[i - 1], so the last word is carried to the front
					// before i restarts at 1.
					state[0] = state[N - 1];
					i = 1;
				}
				// With length 0 this resets j each round, so nothing is added for key or index.
				if (j >= length) j = 0;
			}
			for (int k = N - 1; k > 0; --k)
			{
				state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1566083941u)) - uint32_t(i);
				++i;
				if (i >= N)
				{
					state[0] = state[N - 1];
					i = 1;
				}
			}
			// A set top bit rules out an all-zero state, which the twist could never leave.
			state[0] = 0x80000000u;
		}

		void MersenneTwister::Generate()
		{
			if (index == N + 1) Seed(DEFAULTSEED);
			auto twist = [](uint32_t upper, uint32_t lower, uint32_t far)
			{
				const uint32_t y = (upper & UPPERMASK) | (lower & LOWERMASK);
				return far ^ (y >> 1) ^ ((y & 1u) ? MATRIXA : 0u);
			};
			int k = 0;
			for (; k < N - M; ++k) state[k] = twist(state[k], state[k + 1], state[k + M]);
			// From k = 227 on, k + 397 would pass the end, so the index wraps: state[227] reads
			// state[0], already renewed in this pass. The ascending order is therefore part of the
			// result.
			for (; k < N - 1; ++k) state[k] = twist(state[k], state[k + 1], state[k + (M - N)]);
			state[N - 1] = twist(state[N - 1], state[0], state[M - 1]);
			index = 0;
		}

		uint32_t MersenneTwister::Int32()
		{
			if (index >= N) Generate();
			uint32_t y = state[index++];
			y ^= y >> 11;
			y ^= (y << 7) & 0x9d2c5680u;
			y ^= (y << 15) & 0xefc60000u;
			y ^= y >> 18;
			return y;
		}

		int32_t MersenneTwister::Int31()
		{
			return int32_t(Int32() >> 1);
		}

		double MersenneTwister::Real()
		{
			return Int32() * (1.0 / 4294967295.0);
		}

		double MersenneTwister::RealHalfOpen()
		{
			return Int32() * (1.0 / 4294967296.0);
		}

		double MersenneTwister::RealOpen()
		{
			// The half keeps both ends out: a draw of 0 gives 0.5 / 2^32.
			return (double(Int32()) + 0.5) * (1.0 / 4294967296.0);
		}

		double MersenneTwister::Res53()
		{
			const uint32_t a = Int32() >> 5;
			const uint32_t b = Int32() >> 6;
			// 27 bits of a above 26 bits of b form a 53-bit integer, divided by 2^53; this uses up
			// two draws.
			return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
		}
	}

	namespace
	{
		// The text makes this generator one per process; nothing else holds it.
		Core::MersenneTwister& Generator()
		{
			static Core::MersenneTwister generator;
			return generator;
		}
	}

	void MersenneSeed(uint32_t seed)
	{
		Generator().Seed(seed);
	}

	void MersenneSeedByArray(const uint32_t* keys, int32_t length)
	{
		Generator().SeedByArray(keys, length);
	}

	uint32_t MersenneRandomInt32()
	{
		return Generator().Int32();
	}

	int32_t MersenneRandomInt31()
	{
		return Generator().Int31();
	}

	double MersenneRandomReal()
	{
		return Generator().Real();
	}

	double MersenneRandomRealHalfOpen()
	{
		return Generator().RealHalfOpen();
	}

	double MersenneRandomRealOpen()
	{
		return Generator().RealOpen();
	}

	double MersenneRandomRes53()
	{
		return Generator().Res53();
	}
}
