#pragma once

// Number text read the same whatever locale a library (a GUI toolkit) set for the process.
namespace Orvex::Platform
{
	// strtod of the "C" locale: "." is the decimal point, always.
	double ParseDouble(const char* text, char** end = nullptr);
}
