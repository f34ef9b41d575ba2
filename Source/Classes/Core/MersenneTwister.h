#pragma once

#include <cstdint>

namespace Orvex
{
	namespace Core
	{
		// MT19937 exactly as its authors published it (2002 reference code): the same outputs for
		// the same seed as any conforming implementation, including seeding by an array of keys.
		class MersenneTwister
		{
			static constexpr int N = 624;
			uint32_t state[N];
			// N + 1: not seeded yet; the first draw seeds with the reference default.
			int index = N + 1;

			void Generate();

		public:
			static constexpr uint32_t DEFAULTSEED = 5489;

			void Seed(uint32_t seed);
			void SeedByArray(const uint32_t* keys, int32_t length);

			uint32_t Int32();
			int32_t Int31(); // Int32() >> 1
			double Real(); // [0, 1]
			double RealHalfOpen(); // [0, 1)
			double RealOpen(); // (0, 1)
			double Res53(); // [0, 1) with 53-bit resolution
		};
	}

	// The engine's one generator, shared by the whole process and meant for one thread at a time
	// (the main thread, through the math functions and scripts).
	void MersenneSeed(uint32_t seed);
	void MersenneSeedByArray(const uint32_t* keys, int32_t length);
	uint32_t MersenneRandomInt32();
	int32_t MersenneRandomInt31();
	double MersenneRandomReal();
	double MersenneRandomRealHalfOpen();
	double MersenneRandomRealOpen();
	double MersenneRandomRes53();
}
