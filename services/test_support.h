#pragma once
// Helpers shared by the tests of this module.

#include <string>

namespace vexa::testing {

// A fresh empty folder below the test's temporary folder.
std::string FreshFolder(const std::string& name);
std::string ReadFile(const std::string& path);
// Writes a file, creating its folders.
void WriteFile(const std::string& path, const std::string& content);

}  // namespace vexa::testing
