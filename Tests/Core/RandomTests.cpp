/*
 * Checks the Mersenne Twister generator against std::mt19937 and against fixed reference values.
 * Integer draws are compared one by one for several seeds, for the process-wide generator and for
 * seeding from an array. The real-valued draws are then checked against the integer draws they are
 * scaled from.
 */
#include <gtest/gtest.h>

#include <random>

#include <Orvex.h>

using namespace Orvex;

TEST(Random, SameOutputAsStandardMersenneTwister)
{
	// Unseeded: the reference default seed.
	Core::MersenneTwister unseeded;
	std::mt19937 standard;
	// The state holds 624 words, so this many draws makes the generator refill it several times.
	for (int n = 0; n < 2000; ++n) ASSERT_EQ(unseeded.Int32(), standard()) << "draw " << n;

	for (uint32_t seed : {0u, 1u, 5489u, 19650218u, 0xffffffffu})
	{
		Core::MersenneTwister generator;
		generator.Seed(seed);
		std::mt19937 reference(seed);
		for (int n = 0; n < 1500; ++n) ASSERT_EQ(generator.Int32(), reference()) << "seed " << seed << " draw " << n;
	}

	// The process-wide generator, seeded again, restarts its sequence.
	MersenneSeed(5489);
	std::mt19937 again;
	for (int n = 0; n < 10; ++n) EXPECT_EQ(MersenneRandomInt32(), again());
	MersenneSeed(5489);
	EXPECT_EQ(MersenneRandomInt32(), std::mt19937()());
}

TEST(Random, SeedingByArrayGivesTheReferenceValues)
{
	const uint32_t keys[] = {0x123, 0x234, 0x345, 0x456};
	Core::MersenneTwister generator;
	generator.SeedByArray(keys, 4);
	const uint32_t expected[] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u, 3344332714u, 3355579695u, 227628506u, 810200273u, 2591290167u};
	for (uint32_t value : expected) EXPECT_EQ(generator.Int32(), value);
	// Ten values are already drawn and this skips 989 more, so the next one is the thousandth.
	for (int n = 10; n < 999; ++n) generator.Int32();
	EXPECT_EQ(generator.Int32(), 3460025646u);

	// The 53-bit draw combines two draws, the first one high.
	generator.SeedByArray(keys, 4);
	// 1067595299 / 2^32 is about 0.24857, so the first draw sets the leading digits. The next
	// result starts from the third draw, 477289528.
	EXPECT_DOUBLE_EQ(generator.Res53(), 0.24856890158782508);
	EXPECT_DOUBLE_EQ(generator.Res53(), 0.11112762955044497);
	EXPECT_DOUBLE_EQ(generator.Res53(), 0.9846353141863877);

	// An empty key list seeds too, and reads nothing.
	Core::MersenneTwister empty;
	empty.SeedByArray(nullptr, 0);
	EXPECT_NE(empty.Int32(), std::mt19937()());
}

TEST(Random, RealDrawsScaleThe32BitDraw)
{
	Core::MersenneTwister a;
	Core::MersenneTwister b;
	// Equal seeds keep the two generators in step, as long as each real draw uses up exactly one
	// integer draw.
	a.Seed(42);
	b.Seed(42);
	for (int n = 0; n < 1000; ++n)
	{
		const double bits = b.Int32();
		// Dividing by 2^32 - 1 lets the largest draw reach 1.0, while dividing by 2^32 below keeps
		// it under 1.
		EXPECT_EQ(a.Real(), bits / 4294967295.0);
		const double half = a.RealHalfOpen();
		EXPECT_EQ(half, b.Int32() / 4294967296.0);
		EXPECT_LT(half, 1.0);
		const double open = a.RealOpen();
		// The added half keeps a draw of 0 above zero, at 0.5 / 2^32.
		EXPECT_EQ(open, (b.Int32() + 0.5) / 4294967296.0);
		EXPECT_GT(open, 0.0);
		EXPECT_EQ(a.Int31(), int32_t(b.Int32() >> 1));
	}
}
