#pragma once
// Helpers shared by the grid model tests.

#include <string>

#include "editor/model/fastgrids.h"

namespace vexa::testing {

// Everything a template keeps, in a stable text form, for comparing models.
std::string DumpModel(const TFastGrid& grid);

// A template document (UTF-8 text, declared windows-1251 is not needed).
std::string Template(const std::string& root, const std::string& body);

// The lines of `a` missing from `b` ("-") and of `b` missing from `a` ("+").
std::string DiffLines(const std::string& a, const std::string& b);

}  // namespace vexa::testing
