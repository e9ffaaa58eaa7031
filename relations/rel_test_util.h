#pragma once
// Fixtures of the relations tests: a fresh folder per test, data and tests
// files written into it, the error file read back.

#include <gtest/gtest.h>

#include <string>

#include "base/cp1251.h"
#include "base/fs_util.h"
#include "base/work_folders.h"

namespace vexa::testing {

class TRelFolder {
 public:
  TRelFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = TempFolder() + "rel-" + info->test_suite_name() + "-" + info->name() + "/";
    DeleteTree(dir_);
    MakeDirs(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + name; }
  std::string Write(const std::string& name, const std::string& content) const {
    EXPECT_TRUE(WriteFileSafely(Path(name), content));
    return Path(name);
  }
  // A data file of one form: `body` holds the table elements.
  std::string WriteData(const std::string& name, const std::string& form, const std::string& body) const {
    return Write(name, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<form id=\"" + form + "\">\r\n" + body +
                           "</form>\r\n");
  }
  // The error file as UTF-8.
  std::string Read(const std::string& name) const {
    std::string bytes;
    if (!ReadWholeFile(Path(name), bytes)) return "<missing>";
    return Cp1251ToUtf8(bytes);
  }

 private:
  std::string dir_;
};

}  // namespace vexa::testing
