/*
 * Checks the settings store on two files inside a temporary folder made afresh for each test. The
 * tests cover the choice of scope in GetValue and SetValue, case-insensitive and normalised key
 * paths, escaping of special characters, and window placements. One test makes the machine folder
 * read-only to force the fallback to the user file. TearDown gives the folder its write permission
 * back before deleting the tree.
 */
#include "base/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/fs_util.h"
#include "base/work_folders.h"

namespace vexa {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempFileName("settings-test");
    MakeDirs(dir_);
  }
  void TearDown() override {
    // Undoes the 0555 set by the unwritable-scope test, so the tree can be removed.
    chmod((dir_ + "/machine").c_str(), 0755);
    DeleteTree(dir_);
  }
  std::string dir_;
};

const char* kKey = "Software\\Tarmilon\\Reports\\Settings\\demo";

TEST_F(SettingsTest, ReadingPrefersTheUsersKeyWhenItExists) {
  TSettingsStore s(dir_ + "/user/settings.ini", dir_ + "/machine/settings.ini");
  ASSERT_TRUE(s.Write(SettingsScope::Machine, kKey, "Colour", "blue"));
  // Only the machine has the key: its value is read.
  EXPECT_EQ(s.GetValue(kKey, "colour", "none"), "blue");
  // The user's key exists without the value: the machine's is not consulted.
  ASSERT_TRUE(s.CreateKey(SettingsScope::User, "software/tarmilon/reports/settings/DEMO/"));
  EXPECT_EQ(s.GetValue(kKey, "Colour", "none"), "none");
  ASSERT_TRUE(s.Write(SettingsScope::User, kKey, "Colour", "red"));
  EXPECT_EQ(s.GetValue(kKey, "COLOUR"), "red");
}

TEST_F(SettingsTest, WritingPrefersTheMachineAndEmptyDeletes) {
  TSettingsStore s(dir_ + "/user/settings.ini", dir_ + "/machine/settings.ini");
  // Neither file exists yet. The machine folder can be created, so the machine scope is tried
  // first and wins.
  EXPECT_EQ(s.SetValue(kKey, "Size", "10"), SettingsScope::Machine);
  EXPECT_EQ(s.Read(SettingsScope::Machine, kKey, "size"), "10");
  EXPECT_EQ(s.Read(SettingsScope::User, kKey, "size"), std::nullopt);
  // The value is deleted, but the key it lived in stays.
  s.SetValue(kKey, "Size", "");
  EXPECT_EQ(s.Read(SettingsScope::Machine, kKey, "size"), std::nullopt);
  EXPECT_TRUE(s.KeyExists(SettingsScope::Machine, kKey));
}

TEST_F(SettingsTest, UnwritableMachineScopeFallsBackToTheUser) {
  // Permission bits do not stop root, so the fallback cannot be forced.
  if (geteuid() == 0) GTEST_SKIP() << "root can write everywhere";
  MakeDirs(dir_ + "/machine");
  // The folder exists but cannot take the file. CreateKey's save fails there, and SetValue moves
  // on to the user. GetValue then finds the user's key.
  chmod((dir_ + "/machine").c_str(), 0555);
  TSettingsStore s(dir_ + "/user/settings.ini", dir_ + "/machine/settings.ini");
  EXPECT_EQ(s.SetValue(kKey, "Size", "10"), SettingsScope::User);
  EXPECT_EQ(s.GetValue(kKey, "Size"), "10");
}

TEST_F(SettingsTest, ValuesWithSpecialCharactersRoundTrip) {
  TSettingsStore s(dir_ + "/u.ini", dir_ + "/m.ini");
  // Holds every character Escape rewrites, plus '=' and '[', which a value keeps literally.
  const std::string odd = "a=b\\c\nd\r\t[x] Ёж";
  // In the name, '=' and '[' are escaped. The read uses a different case to check that lookup
  // ignores it.
  ASSERT_TRUE(s.Write(SettingsScope::User, kKey, "n=[1]", odd));
  EXPECT_EQ(s.Read(SettingsScope::User, kKey, "N=[1]"), odd);
  EXPECT_EQ(s.ValueNames(SettingsScope::User, kKey), std::vector<std::string>{"n=[1]"});
  // Names that read like comment lines of the file.
  for (const char* name : {"#hash", ";semi"}) {
    ASSERT_TRUE(s.Write(SettingsScope::User, kKey, name, "kept"));
    EXPECT_EQ(s.Read(SettingsScope::User, kKey, name), "kept") << name;
  }
}

TEST_F(SettingsTest, WindowPlacementsKeepTheRectangleAWindowReturnsTo) {
  TSettingsStore s(dir_ + "/user/settings.ini", dir_ + "/machine/settings.ini");
  // Fields in order: left, top, width, height, state.
  WriteWindowPlacement(s, kKey, {10, 20, 300, 200, 0});
  // Maximized: the state changes, the rectangle stays the one to return to.
  WriteWindowPlacement(s, kKey, {0, 0, 1920, 1080, 2});
  TWindowPlacement p = ReadWindowPlacement(s, kKey);
  EXPECT_EQ(p.left, 10);
  EXPECT_EQ(p.width, 300);
  EXPECT_EQ(p.state, 2);
  // Placements go only to the user file.
  EXPECT_FALSE(s.KeyExists(SettingsScope::Machine, kKey));
  // A value that is no number is left empty.
  s.Write(SettingsScope::User, kKey, "Top", "высоко");
  EXPECT_EQ(ReadWindowPlacement(s, kKey).top, std::nullopt);
  // An absent key leaves every field empty.
  EXPECT_EQ(ReadWindowPlacement(s, "Software\\Tarmilon\\none").left, std::nullopt);
}

}  // namespace
}  // namespace vexa
