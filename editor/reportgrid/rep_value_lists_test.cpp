/*
 * Checks list lookup on a sample. Its "Units" list holds a blank line, its "Empty" list is
 * followed directly by another header, and its "Side" item has only two fields. YesNo comes from
 * the built-in list, not from Lines.
 */
#include "editor/reportgrid/rep_value_lists.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

TRepValueLists Sample() {
  TRepValueLists lists;
  lists.Lines = {"[Units]", "796=шт=штука", "", "166=кг=килограмм", "[Empty]", "[Side]", "L=левая"};
  return lists;
}

TEST(RepValueLists, ListsAreServedByName) {
  TRepValueLists lists = Sample();
  EXPECT_TRUE(lists.Serves("units"));
  EXPECT_TRUE(lists.Serves("YESNO"));
  EXPECT_FALSE(lists.Serves("Other"));
  std::vector<std::string> items;
  lists.ListItems("Units", -1, items);
  EXPECT_EQ(items, (std::vector<std::string>{"796=шт=штука", "166=кг=килограмм"}));
  items.clear();
  lists.ListItems("Units", 2, items);
  EXPECT_EQ(items, (std::vector<std::string>{"шт", "кг"}));
  items.clear();
  lists.ListItems("Side", 3, items);
  // "L=левая" has two fields, so asking for the third gives one empty entry rather than none.
  EXPECT_EQ(items, std::vector<std::string>{""});
  items.clear();
  lists.ListItems("Empty", -1, items);
  EXPECT_TRUE(items.empty());
  // items is not cleared here, so the field-1 and field-2 results build up in one vector.
  lists.ListItems("YesNo", 1, items);
  lists.ListItems("YesNo", 2, items);
  EXPECT_EQ(items, (std::vector<std::string>{"0", "1", "Нет", "Да"}));
}

TEST(RepValueLists, Lookup) {
  TRepValueLists lists = Sample();
  TDictionaryRow row;
  EXPECT_TRUE(lists.Lookup("Units", 2, true, row, "кг"));
  EXPECT_EQ(row, (TDictionaryRow{"166", "кг", "килограмм"}));
  EXPECT_FALSE(lists.Lookup("Units", 2, true, row, "КГ"));  // values compare exactly
  EXPECT_FALSE(lists.Lookup("Missing", 1, true, row, "x"));
  // An empty value finds five empty fields even though Units items have three.
  EXPECT_TRUE(lists.Lookup("Units", 1, true, row, ""));
  EXPECT_EQ(row, TDictionaryRow(5, ""));
  for (const char* yes : {"1", "Д", "д", "Y", "y"}) {
    ASSERT_TRUE(lists.Lookup("YesNo", 1, true, row, yes));
    EXPECT_EQ(row, (TDictionaryRow{"1", "Да"})) << yes;
  }
  // "Да" is the display text, not one of the accepted yes inputs, so it maps to ("0", "-").
  for (const char* no : {"0", "Да", "n", "x"}) {
    ASSERT_TRUE(lists.Lookup("YesNo", 1, true, row, no));
    EXPECT_EQ(row, (TDictionaryRow{"0", "-"})) << no;
  }
}

TEST(RepValueLists, SelectValueAsksTheOwner) {
  TRepValueLists lists = Sample();
  std::string value = "796";
  EXPECT_TRUE(lists.SelectValue("Units", 0, value));  // no handler: unchanged
  EXPECT_EQ(value, "796");
  std::vector<std::string> shown;
  lists.OnSelectFromList = [&](const std::string& name, std::string& v,
                               const std::vector<std::string>& items) {
    EXPECT_EQ(name, "Units");
    shown = items;
    v = "166";
  };
  EXPECT_TRUE(lists.SelectValue("Units", 0, value));
  EXPECT_EQ(value, "166");
  // Both Units item lines reach the handler whole; the blank line between them is dropped.
  EXPECT_EQ(shown.size(), 2u);
}

}  // namespace
}  // namespace vexa
