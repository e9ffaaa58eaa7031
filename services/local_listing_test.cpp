#include "services/local_listing.h"

#include <gtest/gtest.h>

#include <string>

namespace vexa {
namespace {

TEST(MatchesMask, WildcardsAndCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"report.xml", "*.xml", true},
      {"REPORT.XML", "report.*", true},
      {"report", "report.*", true},  // "name.*" also takes the bare name
      {"report", "*.*", true},
      {"report.xml", "*.txt", false},
      {"12345678_123456.ZIP", "????????_??????.zip", true},
      {"1234567_123456.ZIP", "????????_??????.zip", false},
      {"abc", "a*c", true},
      {"ac", "a*c", true},
      {"abcb", "a*c", false},
      {"abcbc", "a*c", true},
      {"aXbXc", "a*b*c", true},
      {"abab", "*ab", true},
      {"ab", "*a?b", false},
      {"aaab", "*a?b", true},
      {"", "*", true},
      {"", "?", false},
      {"x", "", false},
      {"Ёлка.XML", "ёл?а.xml", true},  // Cyrillic folds too; "?" is one character, not one byte
      {"ДАННЫЕ_2026.xml", "данные_*", true},
      {"a\xff" "b", "a?b", true},  // a byte that is not UTF-8 is one character
      {"a\xff" "b", "a*", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
  }
}

// A mask with many stars against a long name that almost matches: matching
// by trying every split of every star takes longer than anyone waits.
TEST(MatchesMask, ManyStarsAgainstALongNameEnd) {
  std::string name(200, 'a');
  EXPECT_FALSE(MatchesMask(name, "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(MatchesMask(name + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
  EXPECT_FALSE(MatchesMask(name, "*?*?*?*?*?*?*?*?*?*?*?*?*b"));
}

}  // namespace
}  // namespace vexa
