// Libraries loaded on demand: a function taken from a loaded library works,
// and a missing library or function is an error naming it.

#include "base/loaded_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vexa {
namespace {

TEST(LoadedLibrary, TakesFunctionsAndNamesWhatIsMissing) {
  const TLoadedLibrary libc("libc.so.6");
  decltype(&::strlen) length = nullptr;
  libc.Take(length, "strlen");
  EXPECT_EQ(length("отчет"), std::strlen("отчет"));
  try {
    libc.Take(length, "no_such_function");
    FAIL() << "a missing function was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "libc.so.6 has no no_such_function");
  }
  try {
    TLoadedLibrary missing("libvexa-no-such-library.so.1");
    FAIL() << "a missing library was loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot load libvexa-no-such-library.so.1"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vexa
