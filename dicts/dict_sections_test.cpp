/*
 * Checks item field splitting, then the tab layout and selection through a table of cases, each
 * named by what it shows.
 */
#include "dicts/dict_sections.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

using Lines = std::vector<std::string>;

TEST(DictItemFields, SplitsAtEverySeparator) {
  EXPECT_EQ(DictItemFields("b=y=z"), (Lines{"b", "y", "z"}));
  EXPECT_EQ(DictItemFields("=x"), (Lines{"", "x"}));
  EXPECT_EQ(DictItemFields("a=="), (Lines{"a", "", ""}));
  EXPECT_EQ(DictItemKey("01=Текст=2"), "01");
  // The text keeps every "=" after the first.
  EXPECT_EQ(DictItemText("01=Текст=2"), "Текст=2");
}

// captions and sizes run in parallel, one entry per expected tab.
struct SectionCase {
  const char* what;
  Lines lines;
  std::string key;
  Lines captions;          // tab captions
  std::vector<size_t> sizes;  // items per tab
  int tab;
  int item;
};

TEST(DictSections, TabsAndSelection) {
  // In the list A, 1=a, B, 2=b, 3=c with key 3, tab B holds two items and 3=c is its second, so
  // the case expects tab 1, item 1.
  const SectionCase cases[] = {
      {"no headers: one tab of empty caption", {"1=a", "2=b"}, "2", {""}, {2}, 0, 1},
      {"header after items: only the items after it", {"1=a", "2=b", "Прочие", "3=c"}, "3", {"Прочие"}, {1}, 0, 0},
      {"key before the only header is not shown, so not selected", {"1=a", "H", "3=c"}, "1", {"H"}, {1}, 0, -1},
      {"key in the second section selects it", {"A", "1=a", "B", "2=b", "3=c"}, "3", {"A", "B"}, {1, 2}, 1, 1},
      {"equal headers keep their own items", {"X", "1=a", "X", "2=b"}, "2", {"X", "X"}, {1, 1}, 1, 0},
      {"the last line of the key wins", {"A", "1=a", "B", "1=b"}, "1", {"A", "B"}, {1, 1}, 1, 0},
      {"a longer key is no match", {"10=a", "1x=b"}, "1", {""}, {2}, 0, -1},
      {"no match shows the first tab", {"A", "1=a", "B"}, "9", {"A", "B"}, {1, 0}, 0, -1},
      {"empty list: one empty tab", {}, "", {""}, {0}, 0, -1},
  };
  for (const SectionCase& c : cases) {
    // Failures name the case they come from.
    SCOPED_TRACE(c.what);
    const TDictSections s = BuildDictSections(c.lines, c.key);
    // This count check is fatal, so the loop below never indexes past captions or sizes.
    ASSERT_EQ(s.tabs.size(), c.captions.size());
    for (size_t i = 0; i < s.tabs.size(); ++i) {
      EXPECT_EQ(s.tabs[i].caption, c.captions[i]);
      EXPECT_EQ(s.tabs[i].items.size(), c.sizes[i]);
    }
    EXPECT_EQ(s.selectedTab, c.tab);
    EXPECT_EQ(s.selectedItem, c.item);
  }
}

}  // namespace
}  // namespace vexa
