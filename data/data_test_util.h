#pragma once
// Helpers shared by the data module's tests.

#include <gtest/gtest.h>

#include <string>

#include "base/testing/test_files.h"
#include "data/RepDatas_classic.h"
#include "base/testing/test_locations.h"

namespace vexa::testing_util {

// A fresh, empty folder for one test, with a trailing "/".
inline std::string FreshFolder(const std::string& name) { return testing::FreshFolder("data-" + name) + "/"; }
inline std::string Slurp(const std::string& path) { return testing::ReadFileIfAny(path); }

inline std::string Fixture(const std::string& name) { return vexa::testing::TestDataDir() + "/data/" + name; }

// One expected cell of a form.
struct CellCase {
  const char* cloneset;
  int clone;
  const char* table;
  int line, col;
  const char* value;
};

template <size_t N>
void ExpectCells(const TDataStorage& s, const char* formId, const CellCase (&cells)[N]) {
  for (const CellCase& c : cells) {
    EXPECT_EQ(s.GetValue(formId, c.cloneset, c.clone, c.table, c.line, c.col), c.value)
        << c.cloneset << "/" << c.clone << "/" << c.table << "/" << c.line << "/" << c.col;
  }
}

}  // namespace vexa::testing_util
