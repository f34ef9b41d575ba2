#pragma once

#include <gtest/gtest.h>

#include <random>

#include "Classes/Files/Print.h"
#include "Platform/Dialogs.h"

namespace Orvex::Testing
{
	// Runtime errors print and throw without a message box; their lines stay out of the test output.
	class QuietErrors : public ::testing::Environment
	{
	public:
		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
		}
	};

	// The same numbers on every run, so a failing case can be replayed.
	inline std::mt19937& Generator()
	{
		static std::mt19937 generator(20261216);
		return generator;
	}

	inline double Uniform(double low, double high)
	{
		return std::uniform_real_distribution<double>(low, high)(Generator());
	}

	// The message a call raised through RuntimeError, or empty text when it raised nothing.
	template <typename F>
	std::string RaisedBy(F&& call)
	{
		try
		{
			call();
		}
		catch (const RuntimeErrorException& error)
		{
			return error.what();
		}
		return {};
	}
}
