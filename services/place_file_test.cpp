/*
 * Checks place-text decoding and each way OpenPlaceFile resolves a place: relative under the start
 * directory, absolute folder, empty place, and the three misses returning nullptr.
 */
#include "services/place_file.h"

#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "base/testing/test_files.h"

namespace vexa {
namespace {

TEST(PlaceFile, DecodesEscapesAndLineBreaks) {
  EXPECT_EQ(DecodePlaceText("a%20b%2Fc"), "a b/c");
  // Each line-break form (CR LF, LF CR, CR, LF) vanishes together with its "%".
  EXPECT_EQ(DecodePlaceText("ab%\r\ncd%\n\ref%\rg%\nh"), "abcdefgh");
  EXPECT_EQ(DecodePlaceText("100%"), "100%");
  // "%zz" has no hex digits and "%4" has only one before the end, so both stay.
  EXPECT_EQ(DecodePlaceText("%zz%4"), "%zz%4");
}

TEST(PlaceFile, FindsFilesInFoldersAndUnderTheStartDirectory) {
  std::string dir = testing::FreshFolder("place");
  ASSERT_TRUE(MakeDirs(dir + "/start/forms"));
  testing::WriteFile(dir + "/start/forms/f 1.vrk", "template");
  testing::WriteFile(dir + "/plain.txt", "plain");
  // The start directory is process-wide, so the test saves it here and restores it at its end.
  std::string saved = StartDirectory();
  SetStartDirectory(dir + "/start");

  // Found only through the start directory, with "%20" decoded to the space in the file's name.
  TStreamPtr s = OpenPlaceFile("forms", "f%201.vrk");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ReadAll(), "template");
  s = OpenPlaceFile(dir + "/start/forms/", "f 1.vrk");
  ASSERT_TRUE(s);
  s = OpenPlaceFile("", dir + "/plain.txt");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ReadAll(), "plain");
  EXPECT_EQ(OpenPlaceFile("forms", "missing.vrk"), nullptr);
  EXPECT_EQ(OpenPlaceFile("", dir + "/missing"), nullptr);
  // "nowhere" exists neither as given nor under the start directory.
  EXPECT_EQ(OpenPlaceFile("nowhere", "f 1.vrk"), nullptr);
  SetStartDirectory(saved);
}

}  // namespace
}  // namespace vexa
