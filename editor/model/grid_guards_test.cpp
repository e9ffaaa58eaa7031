// The guards close what they opened on every way out of a scope.
#include "editor/model/grid_guards.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "editor/model/test_support.h"

namespace vexa {
namespace {

TEST(GridGuards, AnExceptionClosesWhatTheScopeOpened) {
  TFastGrid g;
  g.SetSize(3, 3);
  const std::string before = testing::DumpModel(g);
  try {
    TUpdateGuard update(g);
    TUndoGroupGuard group(g);
    g.SetColWidth(1, 5);
    TUndoSuspension quiet(g);
    g.SetColWidth(2, 7);  // not recorded: stays after undo
    throw std::runtime_error("refused");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(g.Updating());
  EXPECT_TRUE(g.Recording());
  ASSERT_FALSE(g.UndoLog().empty());
  EXPECT_EQ(g.UndoLog().back().code, kUndoGroupEnd);
  // The group holds what was done before the failure, as one step.
  g.Undo();
  EXPECT_FALSE(g.CanUndo());
  EXPECT_EQ(g.ColWidth(2), 7);
  g.SetUndoLogEnabled(false);
  g.SetColWidth(2, 0);
  EXPECT_EQ(testing::DumpModel(g), before);
}

TEST(GridGuards, AFailingRepaintReachesTheCallerUnlessAnotherFailureIsUnwinding) {
  TFastGrid g;
  g.OnInvalidate = [](const TGridRect&) { throw std::logic_error("repaint"); };
  EXPECT_THROW({ TUpdateGuard update(g); }, std::logic_error);
  EXPECT_FALSE(g.Updating());
  // Two exceptions in flight would end the program: the first one wins.
  try {
    TUpdateGuard update(g);
    throw std::runtime_error("first");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_FALSE(g.Updating());
}

}  // namespace
}  // namespace vexa
