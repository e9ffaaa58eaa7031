#pragma once
// Where a test finds the checkout's fixtures and the programs it runs.
//
// The values live in small files the build generates, never on the compiler's
// command line of the test sources: a test source then compiles the same in
// every checkout, and a fresh clone (a CI run) takes it from the compiler
// cache instead of compiling it again.

#include <string>
#include <string_view>

namespace vexa::testing {

// The checkout and its folders, without a trailing "/".
std::string SourceDir();
std::string TestDataDir();  // SourceDir()/testdata
std::string ExamplesDir();  // SourceDir()/examples
// The build folder.
std::string BinaryDir();

// A file or folder of the build the test program's list file named with
// vexa_test_locations() (a program it starts, a module it loads). Throws
// std::invalid_argument for a name the list file did not give.
std::string Location(std::string_view name);

}  // namespace vexa::testing
