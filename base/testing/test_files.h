#pragma once
// Files and folders for tests: every test works in fresh folders under the
// temporary folder its environment gives it (see vexa_test_env), never in
// the user's.

#include <string>

namespace vexa::testing {

// A new, empty folder TempFolder()/tests/NAME (what an earlier run left
// there is removed), without a trailing "/". Throws when it cannot be made.
std::string FreshFolder(const std::string& name);

// The whole file; throws when it cannot be read.
std::string ReadFile(const std::string& path);
// The whole file, or "" when there is none: for checks that a file stayed
// away.
std::string ReadFileIfAny(const std::string& path);

// Writes a file safely, creating its folders; throws when it cannot.
void WriteFile(const std::string& path, const std::string& content);

}  // namespace vexa::testing
