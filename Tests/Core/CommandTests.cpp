#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Core/Command.h"

using namespace Orvex;
using Core::Command;

namespace
{
	// Counts the copies of a capture that are alive, so a lost or doubled destruction shows.
	struct Tally
	{
		std::shared_ptr<int> calls = std::make_shared<int>(0);
	};

	template <std::size_t Padding>
	struct Sized
	{
		Tally tally;
		std::array<char, Padding> padding{};
		void operator()() const
		{
			++*tally.calls;
		}
	};

	using Small = Sized<8>;
	// Beyond the inline storage: held on the heap.
	using Large = Sized<Command::INLINESIZE>;
}

TEST(CommandTest, EmptyFormsTestFalseAndThrowWhenCalled)
{
	std::function<void()> emptyfunction;
	void (*nullpointer)() = nullptr;
	for (const Command& command : {Command(), Command(nullptr), Command(emptyfunction), Command(nullpointer)})
	{
		EXPECT_FALSE(command);
		EXPECT_THROW(command(), std::bad_function_call);
	}
}

// Inline and heap callables, plain bytes and captures with destructors: every copy runs the same
// callable, moves leave the source empty, and each capture ends exactly once.
TEST(CommandTest, CopiesAndMovesKeepTheCallableAndEndItOnce)
{
	int plain = 0;
	Tally small;
	Tally large;
	std::weak_ptr<int> smallwatch = small.calls;
	std::weak_ptr<int> largewatch = large.calls;
	{
		std::vector<Command> commands;
		commands.emplace_back([&plain] { ++plain; });
		commands.emplace_back(Small{small});
		commands.emplace_back(Large{large});
		small = Tally();
		large = Tally();
		EXPECT_EQ(smallwatch.use_count(), 1);

		std::vector<Command> copies = commands;
		EXPECT_EQ(smallwatch.use_count(), 2);
		EXPECT_EQ(largewatch.use_count(), 2);
		// Growing moves every command to new storage.
		for (int i = 0; i < 100; ++i) copies.emplace_back(commands[i % 3]);
		for (const Command& command : copies) command();
		EXPECT_EQ(plain, 35);
		EXPECT_EQ(*smallwatch.lock(), 34);
		EXPECT_EQ(*largewatch.lock(), 34);

		Command moved = std::move(copies[1]);
		EXPECT_FALSE(copies[1]);
		moved();
		moved = std::move(copies[2]);
		EXPECT_FALSE(copies[2]);
		moved();
		moved = commands[0];
		moved();
		EXPECT_EQ(plain, 36);
		EXPECT_EQ(*smallwatch.lock(), 35);
		EXPECT_EQ(*largewatch.lock(), 35);

		Command swapped([&plain] { plain += 100; });
		swapped.Swap(commands[1]);
		commands[1]();
		EXPECT_EQ(plain, 136);
		swapped();
		EXPECT_EQ(*smallwatch.lock(), 36);

		moved = nullptr;
		EXPECT_FALSE(moved);
	}
	EXPECT_TRUE(smallwatch.expired());
	EXPECT_TRUE(largewatch.expired());
}

TEST(CommandTest, MutableCallablesKeepTheirStateAcrossCalls)
{
	std::vector<int> seen;
	Command command([&seen, n = 0]() mutable { seen.push_back(++n); });
	command();
	command();
	Command copy = command;
	copy();
	command();
	EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 3}));
}
