/*
 * Checks that ContextVarOf finds each context variable by name regardless of letter case, and that
 * names which only come close find none.
 */
#include "relations/rel_run.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

TEST(RelRun, ContextNamesAreFoundWithoutRegardToCase) {
  struct Case {
    const char* name;
    std::optional<TContextVar> slot;
  } cases[] = {
      {"form", TContextVar::Form},       {"PART", TContextVar::Part},     {"CloneSet", TContextVar::Cloneset},
      {"clone", TContextVar::Clone},     {"Line", TContextVar::Line},     {"col", TContextVar::Col},
      {"GROUPCOL", TContextVar::GroupCol}, {"errForm", TContextVar::ErrForm}, {"errpart", TContextVar::ErrPart},
      {"ErrCloneset", TContextVar::ErrCloneset},
      // Near misses stay plain variables: a longer name, a Cyrillic "о", none.
      {"forms", std::nullopt},           {"f\xD0\xBErm", std::nullopt},  {"", std::nullopt},
  };
  // The comparison is between optionals, so a case that expects nullopt fails if any slot is
  // found, and a found slot must be the expected one.
  for (const auto& c : cases) EXPECT_EQ(ContextVarOf(c.name), c.slot) << c.name;
}

}  // namespace
}  // namespace vexa
