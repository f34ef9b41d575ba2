#pragma once

#include <string>

// Folders and programs the tests reach outside their own temporary folders: the checkout, the
// sample files under Tests/Data, the test's build folder, programs and plug-ins built beside it. They are read
// when the test runs, never compiled in, so a test file compiles to the same object in every
// checkout and the shared compiler cache serves them all.
//
// A name is looked up in the environment first (to point a moved build at other folders), then in
// "TestPaths.txt" beside the test executable, which the build writes ("NAME=value" lines), so a
// test program started by hand finds the same folders as under ctest.
namespace OrvexTest
{
	// The value of NAME; throws std::runtime_error naming NAME when neither place has it.
	const std::string& TestPath(const std::string& name);

	// The project's checkout (ORVEX_SOURCE_DIR).
	inline const std::string& SourceDir() { return TestPath("ORVEX_SOURCE_DIR"); }
	// The test executable's build folder (ORVEX_TEST_BINARY_DIR), where tests leave pictures.
	inline const std::string& BinaryDir() { return TestPath("ORVEX_TEST_BINARY_DIR"); }
	// Sample files made by other tools, kept in the checkout under Tests/Data (ORVEX_TESTDATA_DIR).
	inline const std::string& TestDataDir() { return TestPath("ORVEX_TESTDATA_DIR"); }
}
