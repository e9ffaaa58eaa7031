/*
 * Tests plain dictionaries against list files in the test data folder. It covers reading,
 * exact-match lookup by field number, the list chooser hook, rejection of binary files, and a list
 * longer than 64000 bytes.
 */
#include "dicts/plainDict.h"

#include <gtest/gtest.h>

#include "dicts/dict_errors.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

const std::string kDir = vexa::testing::TestDataDir() + "/dicts";

TEST(PlainDict, ReadsAListFile) {
  TPlainDict d;
  d.SetFilePlace(kDir);
  d.SetFileName("regions.dic");
  // windows-1251, CR LF, a blank line skipped, no line end at the end.
  EXPECT_EQ(d.Items, (std::vector<std::string>{"00=Без региона", "Центр", "77=Москва=столица", "50=Московская область",
                                               "Северо-Запад", "78=Санкт-Петербург=город федерального значения",
                                               "47=Ленинградская область"}));
  // A file that is not there leaves the items as they were.
  d.SetFileName("absent.dic");
  // Setting a missing file name reads nothing, so the seven earlier lines remain.
  EXPECT_EQ(d.Items.size(), 7u);
}

TEST(PlainDict, Lookup) {
  TPlainDict d;
  // Without a place, the name is a full path.
  d.SetFileName(kDir + "/two_lines.dic");
  struct Case {
    int field;
    const char* value;
    bool found;
    TDictionaryRow row;
  } const cases[] = {
      {2, "y", true, {"b", "y", "z"}},  // all fields of the line, in order
      {1, "a", true, {"a", "x"}},
      {3, "z", true, {"b", "y", "z"}},
      {1, "A", false, {}},  // exact, case counts
      {1, "x", false, {}},
      {4, "z", false, {}},
      {0, "a", false, {}},
      {1, "", true, {"", "", "", "", ""}},  // an empty value: five empty fields
  };
  for (const Case& c : cases) {
    TDictionaryRow row;
    // Each case starts from an empty row, so the expected row is exactly what Lookup appended.
    EXPECT_EQ(d.Lookup("units", c.field, true, row, c.value), c.found) << c.field << " " << c.value;
    EXPECT_EQ(row, c.row) << c.field << " " << c.value;
  }
  TPlainDict r;
  r.SetFilePlace(kDir);
  r.SetFileName("regions.dic");
  TDictionaryRow row;
  // "Центр" is a section header, which Lookup skips even though its first field would match.
  EXPECT_FALSE(r.Lookup("r", 1, true, row, "Центр")) << "a section header is no entry";
}

TEST(PlainDict, SelectValueAlwaysAnswersTrue) {
  TPlainDict d;
  d.Items = {"1=один", "2=два"};
  std::string value = "1";
  EXPECT_TRUE(d.SelectValue("d", 0, value)) << "without a dialog the value stays";
  EXPECT_EQ(value, "1");
  std::vector<std::string> seenItems;
  std::string seenKey;
  // The second answer, "1", stands for a cancel in which the chooser returns a key. seenKey shows
  // that the previous answer, "2", was passed in as the current key.
  for (const char* answer : {"2", "1"}) {  // chosen, then cancelled (the key comes back)
    SetListChooser([&](const std::vector<std::string>& items, const std::string& key) {
      seenItems = items;
      seenKey = key;
      return std::string(answer);
    });
    EXPECT_TRUE(d.SelectValue("d", 0, value));
    EXPECT_EQ(value, answer);
  }
  EXPECT_EQ(seenItems, d.Items);
  EXPECT_EQ(seenKey, "2");
  // The hook is process-wide, so the test clears it for the tests that follow.
  SetListChooser(nullptr);
}

TEST(PlainDict, BinaryFilesNameFileAndLineAndKeepTheItems) {
  TPlainDict d;
  d.Items = {"k=v"};
  d.SetFilePlace(kDir);
  try {
    d.SetFileName("binary.dic");
    ADD_FAILURE() << "a binary file was read";
  } catch (const EDictFileError& e) {
    EXPECT_EQ(e.Line(), 3);
    EXPECT_NE(std::string(e.what()).find("binary.dic"), std::string::npos) << e.what();
  }
  EXPECT_EQ(d.Items, (std::vector<std::string>{"k=v"}));
}

TEST(PlainDict, LongFilesAreReadWhole) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += std::to_string(i) + "=Пункт номер " + std::to_string(i) + "\n";
  // Making the text longer than 64000 bytes checks that nothing cuts a long list short.
  ASSERT_GT(text.size(), 64000u);
  const std::vector<std::string> lines = ParsePlainDictText(text, "long.dic");
  ASSERT_EQ(lines.size(), 5000u);
  EXPECT_EQ(lines.back(), "4999=Пункт номер 4999");
}

}  // namespace
}  // namespace vexa
