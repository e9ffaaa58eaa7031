// The report grid over a small template with a list, a clone set and a
// YesNo cell (testdata/reportgrid/form.vrk).
#include "editor/reportgrid/fastrepgrids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "base/cp1251.h"
#include "base/fs_util.h"
#include "editor/reportgrid/rep_cell_types.h"
#include "editor/reportgrid/rep_test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

// Every fixture file the tests read (the template, the data file) comes from this folder.
const std::string kDir = vexa::testing::TestDataDir() + "/reportgrid/";

// Each test starts from a fresh grid that holds the template read from form.vrk and is in work
// mode, so no test sees values or undo entries left by another.
class RepGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TFileStream in(kDir + "form.vrk", FileMode::Read);
    g.LoadWholeTemplate(in);
    // The period is fixed because DefaultPeriod is today by default; the caption "Итоги 1 кв. 2016
    // г." and the head's period value rest on it.
    g.DefaultPeriod = "31.03.2016";
    // Work mode comes after the template is read because LoadData reads data only in work mode,
    // and the display and edit tests expect work-mode behaviour.
    g.SetWorkMode(wmWork);
  }

  // Throws rather than returning null, so a wrong coordinate fails the test with its position
  // instead of dereferencing a null pointer.
  TFastRepRange& Cell(int col, int row) {
    TFastRepRange* c = RepRangeAt(g, col, row);
    if (!c) throw std::runtime_error("no cell at " + std::to_string(col) + "," + std::to_string(row));
    return *c;
  }

  // The row dump is the state the undo and reread tests compare: equal dumps mean equal rows,
  // attributes and values.
  std::string Dump() { return testing::DumpRepGrid(g); }

  // Returns the dump so a test can read the same file twice and compare the two states.
  std::string Load(const std::string& file) {
    TFileStream in(kDir + file, FileMode::Read);
    g.LoadData(in, false);
    return Dump();
  }

  // Saves with no existing file and no form filter, and converts the CP1251 bytes so the UTF-8
  // literals of the tests can be searched in them.
  std::string Saved() { return Cp1251ToUtf8(g.SaveData(nullptr, "", false)); }

  TFastRepGrid g;
};

// Checks row, cell and template-element attributes read from form.vrk, then writes the template,
// reads it into a second grid and writes it again; both texts must match apart from the grid id.
TEST_F(RepGridTest, TemplateAttributesSurviveARoundTrip) {
  EXPECT_EQ(g.MaxRow(), 7);
  EXPECT_EQ(g.RepRow(3).type, rtListLine);
  EXPECT_EQ(g.RepRow(3).sortby, "3 num desc");
  EXPECT_EQ(g.RepRow(4).cloneset, "BR");
  EXPECT_EQ(Cell(2, 2).formula, "[@:3]*2");
  EXPECT_TRUE(Cell(4, 3).donotsave);
  EXPECT_EQ(Cell(3, 5).dict_map, "@;*");
  EXPECT_EQ(g.Lists.Lines, (std::vector<std::string>{"[Units]", "796=шт", "166=кг"}));
  ASSERT_EQ(g.Dictionaries.size(), 1u);
  EXPECT_EQ(g.Dictionaries[0].key1ref, "2");
  EXPECT_EQ(g.DefaultForm(), "F1");
  std::vector<std::string> parts = g.PartNames();
  // The template's own caption comes first; the filled-in defaults are only checked for presence,
  // not for position.
  EXPECT_EQ(parts[0], "L=Список");
  EXPECT_NE(std::find(parts.begin(), parts.end(), "form=Форма №F1"), parts.end());
  EXPECT_NE(std::find(parts.begin(), parts.end(), "T1=Раздел T1"), parts.end());

  // Equal apart from the grid id, which every grid makes anew.
  auto withoutId = [](std::string t) { return t.erase(t.find(" id=\"{"), 46); };
  std::string once = g.TemplateText(g.WholeGrid(), false);
  TFastRepGrid other;
  other.LoadTemplateText(once, {0, 0}, loAll);
  EXPECT_EQ(withoutId(other.TemplateText(other.WholeGrid(), false)), withoutId(once));
  // Part names travel in the template text as item elements, so they survive the round trip.
  EXPECT_NE(Cp1251ToUtf8(once).find("<item>L=Список</item>"), std::string::npos);
}

// The cases share cells and run in order, so each starts from the value the one before left. For
// example, "(1 234)" in the cell formatted "#,##;(#,##);-" is read as -1234, and "12,5" in a
// float2 cell keeps its comma as text but is stored as "12.50".
TEST_F(RepGridTest, SettingValues) {
  struct Case {
    int col, row;
    const char* input;
    const char* text;
    const char* stored;
    const char* display;
    bool invalid;
  } cases[] = {
      {2, 2, "(1 234)", "-1234", "-1234", "(1 234)", false},
      {3, 2, "12,5", "12,5", "12.50", "12.50", false},
      {3, 2, "1.234", "1.234", "1.234", "1.234", false},
      {2, 2, "12.5", "12.5", "12.5", "12.5", true},
      {4, 2, "Д", "Да", "1", "Да", false},
      {4, 2, "нет", "-", "0", "-", false},
      {3, 5, "166", "кг", "166", "кг", false},
      {3, 5, "кг", "кг", "кг", "кг", true},
  };
  // Checks the text, the stored value, the displayed text and the invalid flag of every case. A
  // value that fails validation, such as "12.5" in the integer-formatted cell, is kept as typed
  // and only marked invalid.
  for (const Case& c : cases) {
    TFastRepRange& cell = Cell(c.col, c.row);
    g.SetValue(cell, c.input);
    EXPECT_EQ(cell.text, c.text) << c.input;
    EXPECT_EQ(g.StoredValue(cell), c.stored) << c.input;
    EXPECT_EQ(g.DisplayText(cell), c.display) << c.input;
    EXPECT_EQ(cell.invalid, c.invalid) << c.input;
  }
  // The YesNo cell feeds the condition list.
  g.SetValue(Cell(4, 2), "1");
  // Setting the YesNo cell to 1 puts "vid 1" into the condition list; setting it to 0 swaps it for
  // "vid 0".
  EXPECT_TRUE(g.Conditions.Contains("vid 1"));
  g.SetValue(Cell(4, 2), "0");
  EXPECT_FALSE(g.Conditions.Contains("vid 1"));
  EXPECT_TRUE(g.Conditions.Contains("vid 0"));
  // Read-only grids take no values.
  g.ReadOnly = true;
  g.SetValue(Cell(2, 2), "5");
  EXPECT_EQ(Cell(2, 2).text, "12.5");
}

// The same cells give different texts by mode: values in work mode, bindings in references mode,
// formats and list names in design mode.
TEST_F(RepGridTest, DisplayInEveryMode) {
  EXPECT_EQ(g.DisplayText(Cell(1, 2)), "Итоги 1 кв. 2016 г.");
  // The line-number cell shows "-" while its line has no value, and "1" once any cell of the line
  // holds one.
  EXPECT_EQ(g.DisplayText(Cell(1, 3)), "-");  // lineNo of an empty line
  g.SetValue(Cell(2, 3), "x");
  EXPECT_EQ(g.DisplayText(Cell(1, 3)), "1");
  g.SetWorkMode(wmReferences);
  EXPECT_EQ(g.DisplayText(Cell(3, 2)), "[1:3, float2]");
  EXPECT_EQ(g.DisplayText(Cell(2, 4)), "{inn}");
  g.SetWorkMode(wmDesign);
  EXPECT_EQ(g.DisplayText(Cell(4, 2)), "[Да/Нет]");
  EXPECT_EQ(g.DisplayText(Cell(2, 2)), "#,##;(#,##);-");
  EXPECT_EQ(g.DisplayText(Cell(3, 5)), "[Units]");
}

// Reading data.xml fills the head from the root attributes, grows the list, renumbers the clones
// and maps coded values back to their texts.
TEST_F(RepGridTest, ReadingFillsListsClonesAndHead) {
  std::string first = Load("data.xml");
  // Root attributes reach table "head".
  EXPECT_EQ(Cell(1, 1).text, "7");
  EXPECT_EQ(Cell(2, 1).text, "31.03.2016");
  EXPECT_EQ(Cell(3, 1).text, "2");
  EXPECT_EQ(g.XMLHeaders, std::vector<std::string>{"<root id=\"7\" period=\"31.03.2016\" version=\"2\">"});
  // Lines 1 and 4 give four lines.
  EXPECT_EQ(g.RepRow(6).line_no, 4);
  EXPECT_EQ(g.RepRow(6).table, "L");
  EXPECT_EQ(Cell(2, 6).text, "четвёртая");
  EXPECT_EQ(Cell(2, 4).text, "");
  // A donotsave cell is still filled when reading; only writing leaves it out.
  EXPECT_EQ(Cell(4, 3).text, "не сохраняется");
  // Clones 5, 6, 7 became 1, 2, 3; clone 1 grew its list to two lines.
  std::vector<int> clones;
  for (int r = 1; r <= g.MaxRow(); ++r)
    if (g.RepRow(r).table == "P") clones.push_back(g.RepRow(r).clone_no);
  EXPECT_EQ(clones, (std::vector<int>{1, 2, 3}));
  // The list cell shows the text from [Units] while it stores the code read from the file.
  EXPECT_EQ(Cell(3, 8).text, "кг");
  EXPECT_EQ(Cell(3, 8).Stored(), "166");
  EXPECT_EQ(Cell(4, 2).text, "Да");
  // Reading twice gives the same rows.
  EXPECT_EQ(Load("data.xml"), first);
  // Reading leaves no loading flag set and no undo entries behind.
  EXPECT_FALSE(g.Loading());
  EXPECT_FALSE(g.CanUndo());
}

// Writes the data just read: the root header comes back, the donotsave value and the file's clone
// ids are gone, and list cells are written as codes.
TEST_F(RepGridTest, WritingBackRenumbersClonesAndLeavesOutDoNotSave) {
  Load("data.xml");
  std::string out = Saved();
  EXPECT_NE(out.find("<root id=\"7\" period=\"31.03.2016\" version=\"2\">\n\r"), std::string::npos);
  EXPECT_EQ(out.find("не сохраняется"), std::string::npos);
  EXPECT_EQ(out.find("clone id=\"5\""), std::string::npos);
  EXPECT_NE(out.find("<clone id=\"3\">"), std::string::npos);
  EXPECT_NE(out.find("<col id=\"2\">166</col>"), std::string::npos);
  // The float value is written with its decimals padded, as StoredValue returns it.
  EXPECT_NE(out.find("<col id=\"3\">2.50</col>"), std::string::npos);
  // Lines 2 and 3 are empty: only their line numbers are written.
  EXPECT_NE(out.find("<line id=\"2\"><col id=\"1\">2</col></line>"), std::string::npos);
}

// A value holding CR LF, a lone CR or a lone LF must come back exactly after a save and a reread.
TEST_F(RepGridTest, LineBreaksInValuesSurviveSaveAndLoad) {
  Load("data.xml");
  for (const std::string value : {"a\r\nb", "a\rb", "a\nb"}) {
    SCOPED_TRACE(::testing::PrintToString(value));
    g.SetValue(Cell(2, 6), value);
    ASSERT_EQ(Cell(2, 6).text, value);
    // The round trip runs through a string stream, so no file is written.
    TStringStream saved(g.SaveData(nullptr, "", false));
    g.LoadData(saved, false);
    EXPECT_EQ(Cell(2, 6).text, value);
  }
}

// With a clone filter only the matching clone is read. Saving over the existing file keeps the
// clones the grid does not show and puts the edited clone in the place of the old one.
TEST_F(RepGridTest, CloneFilterLoadsOneCloneAndKeepsTheOthers) {
  g.SetCloneFilter("inn=123");
  Load("data.xml");
  int params = 0;
  for (int r = 1; r <= g.MaxRow(); ++r) params += g.RepRow(r).table == "P";
  EXPECT_EQ(params, 1);
  int c = 1;
  while (g.RepRow(c).table != "C") ++c;
  // None of the clone operations (the bits CloneRowsAllowTheCloneOperations expects on a parameter
  // row) is allowed while a filter is set.
  EXPECT_EQ(g.CommandMask(c) & 0x3E0, 0);
  EXPECT_EQ(Cell(2, c).text, "Филиал 1");
  g.SetValue(Cell(2, c), "Новое имя");
  // The file's current content is passed in so the values not loaded can be taken from it.
  TFileStream existing(kDir + "data.xml", FileMode::Read);
  std::string out = Cp1251ToUtf8(g.SaveData(&existing, "", false));
  // Each search must hit: the new name, another clone's name and another clone's value.
  size_t mine = out.find("Новое имя"), other = out.find("Филиал 2"), third = out.find(">33<");
  ASSERT_NE(mine, std::string::npos);
  ASSERT_NE(other, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(mine, other);
  EXPECT_EQ(out.find("Филиал 1"), std::string::npos);
  EXPECT_NE(out.find("не показана"), std::string::npos);
}

TEST_F(RepGridTest, MalformedFileKeepsWhatWasRead) {
  TStringStream in(
      "<root><form id=\"F1\"><table id=\"T1\"><line id=\"1\"><col id=\"2\">5</col></line></table>"
      "<table id=\"L\"><line id=\"3\"><col id=\"2\">x</col></line><line id=\"5\"><col id=\"2\">y</col>"
      "</line><line></table>");
  // The parser's error reaches the caller only after the values read so far have been stored.
  EXPECT_THROW(g.LoadData(in, false), EXmlParseError);
  EXPECT_EQ(Cell(2, 2).text, "5");
  // Exactly the lines read: none of those grown ahead is left over.
  int lines = 0;
  for (int r = 1; r <= g.MaxRow(); ++r) lines += g.RepRow(r).table == "L";
  EXPECT_EQ(lines, 5);
  EXPECT_EQ(g.RepRow(5).line_no, 3);
  EXPECT_EQ(Cell(2, 7).text, "y");
  // The clean-up ran: no loading, no update mode, undo recording on again, so the next SetValue
  // can be undone.
  EXPECT_FALSE(g.Loading());
  EXPECT_FALSE(g.Updating());
  EXPECT_TRUE(g.Recording());
  g.SetValue(Cell(2, 2), "6");
  EXPECT_TRUE(g.CanUndo());
}

// Line commands renumber the lines that follow, and one Undo must bring back the exact rows, and
// the exact saved output, of before.
TEST_F(RepGridTest, LineCommandsRenumberAndUndoRestores) {
  // Two inserts after row 3 give a list of three lines, rows 3 to 5.
  for (int i = 0; i < 2; ++i) g.RowOperation(roInsertLineAfter, 3);
  for (int line = 1; line <= 3; ++line) g.SetValue(Cell(2, 2 + line), "v" + std::to_string(line));
  ASSERT_EQ(g.RepRow(5).line_no, 3);
  // Rows and saved output are taken before each command so every Undo can be checked against both.
  std::string before = Dump(), saved = Saved();
  // Inserting after line 2 of three: the new line is 3, the old line 3 becomes 4.
  g.ExecuteCommand("ins_line_after", Cell(2, 4));
  EXPECT_EQ(g.RepRow(5).line_no, 3);
  EXPECT_EQ(Cell(2, 5).text, "");
  EXPECT_EQ(g.RepRow(6).line_no, 4);
  EXPECT_EQ(Cell(2, 6).text, "v3");
  g.Undo();
  EXPECT_EQ(Dump(), before);
  // Deleting line 2 renumbers the rest; undo brings it back exactly.
  g.ExecuteCommand("del_line", Cell(2, 4));
  EXPECT_EQ(g.RepRow(4).line_no, 2);
  EXPECT_EQ(Cell(2, 4).text, "v3");
  g.Undo();
  EXPECT_EQ(Dump(), before);
  // Undoing a deletion also restores the data written, not only the rows.
  EXPECT_EQ(Saved(), saved);
  // Insert before on line 1.
  g.ExecuteCommand("ins_line_before", Cell(2, 3));
  EXPECT_EQ(Cell(2, 3).text, "");
  EXPECT_EQ(g.RepRow(4).line_no, 2);
  g.Undo();
  EXPECT_EQ(Dump(), before);
  // clear_list cuts back to one empty line.
  g.ExecuteCommand("clear_list", Cell(2, 3));
  EXPECT_EQ(g.MaxRow(), 7);
  EXPECT_EQ(Cell(2, 3).text, "");
  g.Undo();
  EXPECT_EQ(Dump(), before);
}

// Deleting the only line of a list clears that line instead of removing the row.
TEST_F(RepGridTest, DeletingTheOnlyLineClearsIt) {
  g.SetValue(Cell(2, 3), "only");
  // With a single line the mask is 12315; once a second line exists it becomes 12319, 4 more.
  EXPECT_EQ(g.CommandMask(3), 12315);
  g.ExecuteCommand("del_line", Cell(2, 3));
  EXPECT_EQ(g.MaxRow(), 7);
  EXPECT_EQ(g.RepRow(3).type, rtListLine);
  EXPECT_EQ(Cell(2, 3).text, "");
  g.RowOperation(roInsertLineAfter, 3);
  EXPECT_EQ(g.CommandMask(3), 12319);
}

// A parameter row allows 0x3E0, a list line inside a clone adds the list-line mask to it, and a
// plain row allows nothing. A read-only grid allows nothing anywhere.
TEST_F(RepGridTest, CloneRowsAllowTheCloneOperations) {
  EXPECT_EQ(g.CommandMask(4), 0x3E0);          // clone parameters
  EXPECT_EQ(g.CommandMask(6), 12315 | 0x3E0);  // a list inside the clone
  EXPECT_EQ(g.CommandMask(2), 0);
  g.ReadOnly = true;
  EXPECT_EQ(g.CommandMask(6), 0);
}

TEST_F(RepGridTest, NumbersThatNameNoOperationAreRefused) {
  int notified = 0;
  g.OnDataChange = [&](TFastRepGrid&) { ++notified; };
  const std::string before = Dump();
  // Each number is tried both checked and unchecked; none may change rows, add undo entries or
  // notify.
  for (int number : {-1, 10, 11, 14, 31, 32, 1000})
    for (bool checked : {true, false}) EXPECT_FALSE(g.RowOperation(number, 3, checked)) << number;
  EXPECT_EQ(Dump(), before);
  EXPECT_FALSE(g.CanUndo());
  EXPECT_EQ(notified, 0);
  // The numbers scripts pass still name the operations.
  EXPECT_TRUE(g.RowOperation(4, 3));
  EXPECT_EQ(g.RepRow(4).line_no, 2);
  EXPECT_EQ(notified, 1);
}

// After reading, clone 1 spans rows 7 to 10, with two list lines.
TEST_F(RepGridTest, CloneCommandsCopyOnlyFirstListLines) {
  Load("data.xml");
  std::string before = Dump();
  // Clone 1 (rows 7..10) has a list of two lines.
  ASSERT_EQ(g.RepRow(10).line_no, 2);
  // The inserted clone takes only the first line of the list, with its values emptied; the old
  // clone 1 becomes clone 2 and starts at row 10, keeping its value "123".
  g.ExecuteCommand("ins_clone_before", Cell(2, 7));
  // The new clone 1: parameter row, table C, one list line.
  EXPECT_EQ(g.RepRow(7).clone_no, 1);
  EXPECT_EQ(g.RepRow(9).clone_no, 1);
  EXPECT_EQ(g.RepRow(9).table, "CL");
  EXPECT_EQ(g.RepRow(10).clone_no, 2);
  EXPECT_EQ(Cell(2, 7).text, "");
  EXPECT_EQ(Cell(2, 10).text, "123");
  g.Undo();
  EXPECT_EQ(Dump(), before);
  // Deleting clone 1 moves the next clone up into rows 7 on and renumbers it 1.
  g.ExecuteCommand("del_clone", Cell(2, 7));
  EXPECT_EQ(Cell(2, 7).text, "456");
  EXPECT_EQ(g.RepRow(7).clone_no, 1);
  g.Undo();
  EXPECT_EQ(Dump(), before);
}

TEST_F(RepGridTest, SortingAndHideEmpty) {
  Load("data.xml");  // L: lines 5, (empty), (empty), 40
  g.AutoSort();     // «3 num desc»
  EXPECT_EQ(Cell(2, 3).text, "четвёртая");
  EXPECT_EQ(Cell(2, 4).text, "первая");
  EXPECT_EQ(g.RepRow(3).line_no, 1);
  EXPECT_EQ(g.RepRow(6).line_no, 4);
  // The alphabetical sort on column 2 puts the two empty lines first, so "первая" lands on row 5.
  g.ExecuteCommand("sort_col_alf", Cell(2, 3));
  EXPECT_EQ(Cell(2, 5).text, "первая");
  // "$hide_empty" hides the empty row only once it is in the condition list.
  const int t2 = g.MaxRow();
  EXPECT_TRUE(g.IsRowShown(t2));
  g.Conditions.Add("$hide_empty");
  EXPECT_FALSE(g.IsRowShown(t2));
  g.SetValue(Cell(2, t2), "1");
  EXPECT_TRUE(g.IsRowShown(t2));
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// A dictionary that knows the codes "01" and "02".
class CodesDictionary : public IDictionary {
 public:
  bool Lookup(const std::string&, int, bool, TDictionaryRow& row, const std::string& value) override {
    if (value != "01" && value != "02") return false;
    row = {value, "code " + value};
    return true;
  }
  bool SelectValue(const std::string&, int, std::string&) override { return false; }
  void ListItems(const std::string&, int, std::vector<std::string>&) override {}
};

// The first call removes the extra clones of every BR clone set, leaving one parameter row; the
// second cuts the list L back to one line. Each call is its own undo group, so two Undos restore
// the loaded state.
TEST_F(RepGridTest, ClearDataMatchesPartsAndUndoes) {
  Load("data.xml");
  std::string loaded = Dump();
  g.ClearData("*", "BR", "*", 0);
  int params = 0;
  for (int r = 1; r <= g.MaxRow(); ++r) params += g.RepRow(r).table == "P";
  EXPECT_EQ(params, 1);
  EXPECT_EQ(g.MaxRow(), 10);  // the list L keeps its four lines
  g.ClearData("F1", "*", "L", 0);
  EXPECT_EQ(g.MaxRow(), 7);
  EXPECT_EQ(Cell(2, 2).text, "10");  // other tables keep their values
  g.Undo();
  g.Undo();
  EXPECT_EQ(Dump(), loaded);
}

TEST_F(RepGridTest, ClearingACloneSetIsOneUndoStep) {
  const std::string loaded = Load("data.xml");
  int params = 0, first = 0;
  // Walking backwards leaves `first` at the topmost parameter row.
  for (int r = g.MaxRow(); r >= 1; --r)
    if (g.RepRow(r).table == "P") ++params, first = r;
  ASSERT_EQ(params, 3);
  g.ExecuteCommand("clear_cloneset", Cell(2, first));
  params = 0;
  for (int r = 1; r <= g.MaxRow(); ++r) params += g.RepRow(r).table == "P";
  EXPECT_EQ(params, 1);
  EXPECT_EQ(Cell(2, first).text, "");
  g.Undo();
  EXPECT_EQ(Dump(), loaded);
}

// The group markers up to the undo position pair up.
bool UndoGroupsClosed(const TFastGrid& g) {
  int depth = 0;
  for (int i = 0; i <= g.UndoPosition(); ++i) {
    const std::string& code = g.UndoLog()[static_cast<size_t>(i)].code;
    depth += code == kUndoGroupStart ? 1 : code == kUndoGroupEnd ? -1 : 0;
  }
  return depth == 0;
}

// Each of these notifies OnDataChange while its own update and undo group are
// still open. A failing handler must leave neither open: the grid would never
// repaint again, and the next undo would take apart a half-recorded group.
TEST_F(RepGridTest, AFailingHandlerInsideAnOperationClosesItsUpdateAndUndoGroup) {
  // Each case changes data and then throws from OnDataChange. The change must stay (the dump
  // differs), and a single Undo must take the whole change back.
  Load("data.xml");
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"clear data", [&] { g.ClearData("*", "BR", "*", 0); }},
      {"del_line", [&] { g.ExecuteCommand("del_line", Cell(2, 3)); }},
      {"set value", [&] { g.SetValue(Cell(2, 2), "11"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Dump();
    // The failing handler is removed before Undo, because undo also reports OnDataChange.
    g.OnDataChange = [](TFastRepGrid&) { throw std::runtime_error("handler failed"); };
    EXPECT_THROW(c.run(), std::runtime_error);
    g.OnDataChange = nullptr;
    EXPECT_FALSE(g.Updating());
    EXPECT_TRUE(UndoGroupsClosed(g));
    EXPECT_NE(Dump(), before);
    g.Undo();
    EXPECT_EQ(Dump(), before);
  }
}

// With no values at all, HideEmptyParts sets every row's visible attribute to "0".
TEST_F(RepGridTest, HideEmptyPartsAndPrintTasks) {
  g.HideEmptyParts();  // nothing has a value: every row goes
  for (int r = 1; r <= g.MaxRow(); ++r) EXPECT_EQ(g.Row(r).visible, "0") << r;
  TFastRepGrid p;
  // A print task with a missing data file still prepares the grid: the file is skipped, the rest
  // is read and "X" hides the empty parts.
  p.PreparePrintTask(kDir + "form.vrk," + kDir + "data.xml,/no/such/file.xml,X");
  EXPECT_EQ(p.WorkMode(), wmWork);
  EXPECT_EQ(RepRangeAt(p, 1, 1)->text, "7");
  EXPECT_EQ(p.Row(1).visible, "1");
  // The head row holds values and stays shown; the last row, in T2, is hidden.
  EXPECT_EQ(p.Row(p.MaxRow()).visible, "0");  // T2 holds no value
}

// Static text and line-number cells are never editable; a read-only grid refuses value cells but
// still opens "edit" cells.
TEST_F(RepGridTest, EditChecksHintsButtonsAndVisiting) {
  EXPECT_TRUE(g.CanEditCell(Cell(2, 2)));
  EXPECT_FALSE(g.CanEditCell(Cell(1, 2)));  // static text
  EXPECT_FALSE(g.CanEditCell(Cell(1, 3)));  // line number
  g.ReadOnly = true;
  EXPECT_FALSE(g.CanEditCell(Cell(2, 2)));
  EXPECT_TRUE(g.CanEditCell(Cell(3, 7)));  // "edit" cells still open
  g.ReadOnly = false;
  // With a filter on inn, the parameter cell takes the filter's value and may not be edited, and
  // row 1 is hidden.
  g.SetCloneFilter("inn=1");
  EXPECT_FALSE(g.CanEditCell(Cell(2, 4)));
  EXPECT_EQ(Cell(2, 4).text, "1");
  EXPECT_EQ(g.Row(1).visible, "0");

  // The hint puts the reference on the first line and the formula on the next; without reference
  // hints, cell (3,2), which has no formula, has no hint at all.
  EXPECT_EQ(g.CellHint(Cell(2, 2)), "Стр.1; Гр.2\n[1:3]*2");
  g.RefHints = false;
  EXPECT_EQ(g.CellHint(Cell(3, 2)), "");
  // A pair with "=" splits into caption and command; a pair without "=" serves as both.
  auto buttons = TFastRepGrid::ButtonCommands(Cell(4, 5));
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0], (std::pair<std::string, std::string>{"Добавить", "ins_clone_after"}));
  EXPECT_EQ(buttons[1], (std::pair<std::string, std::string>{"del_clone", "del_clone"}));

  int visited = 0;
  g.OnProcessCells = [&](TFastRepGrid&, int row, int, bool& stop, void* arg, TFastRepRange&) {
    ++visited;
    *static_cast<int*>(arg) = row;
    stop = visited == 5;
  };
  int lastRow = 0;
  // The handler stops the visit at its fifth call, so lastRow holds the row of the fifth cell
  // visited.
  g.ProcessCells({2, 1, 4, 7}, &lastRow);
  EXPECT_EQ(visited, 5);
  EXPECT_EQ(lastRow, 2);
}

// An "edit" cell is checked against a registered dictionary that knows only "01" and "02".
TEST_F(RepGridTest, EditCellsAreVerifiedAgainstTheirDictionary) {
  CodesDictionary codes;
  TDictionaryRegistration reg(&codes);
  reg.SetId("OKVED");
  // The registered id "OKVED" is found under the name "okved", so the name is matched regardless
  // of case here.
  EXPECT_EQ(g.GetDictionary("okved"), &codes);
  // An unknown code is kept as typed and only marked invalid.
  g.SetValue(Cell(3, 7), "03");  // no mapping field: the value stays, marked
  EXPECT_TRUE(Cell(3, 7).invalid);
  g.SetValue(Cell(3, 7), "01");
  EXPECT_FALSE(Cell(3, 7).invalid);
  // The stored value is changed directly, without SetValue, so only VerifyEditCells can catch it.
  Cell(3, 7).SetStored("09", true);
  g.VerifyEditCells();
  EXPECT_TRUE(Cell(3, 7).invalid);
  EXPECT_EQ(g.DisplayText(Cell(3, 7)), "01");  // invalid values show unformatted
}

// Heights are computed from fixed metrics: long text makes the row taller, but never above
// kMaxAutoRowHeight.
TEST_F(RepGridTest, AutomaticHeightsFollowTheText) {
  TFixedTextMetrics metrics;
  const int before = g.RowHeight(5);
  g.SetValue(Cell(4, 5), std::string(200, 'x'));
  g.RecomputeAutoHeights(metrics);
  EXPECT_GT(g.RowHeight(5), before);
  EXPECT_LE(g.RowHeight(5), kMaxAutoRowHeight);
  g.SetWorkMode(wmDesign);
  // In design mode the row is back at its template height.
  EXPECT_EQ(g.RowHeight(5), before);
}

// With metrics set, SetValue resizes the row at once, and a short value brings it back to the
// template height.
TEST_F(RepGridTest, SettingAValueInAnAutosizeCellResizesItsRow) {
  TFixedTextMetrics metrics;
  g.SetTextMetrics(&metrics);
  const int before = g.RowHeight(5);
  g.SetValue(Cell(4, 5), std::string(200, 'x'));
  const int grown = g.RowHeight(5);
  EXPECT_GT(grown, before);
  g.SetValue(Cell(4, 5), "x");
  EXPECT_EQ(g.RowHeight(5), before);
  // The grid does not own the metrics, so they are removed before the local object goes out of
  // scope.
  g.SetTextMetrics(nullptr);
}


// Everything a painter and the page engine ask of the grid, row by row.
std::string Shown(const TFastRepGrid& grid) {
  std::string out;
  for (int r = 1; r <= grid.MaxRow(); ++r) {
    out += std::to_string(r) + " h" + std::to_string(grid.RowHeight(r)) + (grid.IsRowPrinted(r) ? " p" : " -") +
           (grid.IsRepeatedHeaderRow(r) ? " head" : "") + (grid.EndsSection(r) ? " end" : "") + ":";
    for (TFastRange* range : grid.RangesAnchoredIn(r, r)) {
      const TCellLook look = grid.CellLook(*range);
      out += " [" + look.text + "|" + std::to_string(look.fill) + "|" + std::to_string(look.marks) + "]";
    }
    out += "\n";
  }
  return out;
}

// The copy must paint, dump and save exactly as the grid did, and stay so while the grid changes;
// it keeps the work mode and the look options but not the handlers.
TEST_F(RepGridTest, ACopyShowsWhatTheGridShowsWhileTheGridChanges) {
  Load("data.xml");
  TFixedTextMetrics metrics;
  g.SetValue(Cell(4, 5), std::string(200, 'x'));
  g.RecomputeAutoHeights(metrics);
  g.SetValue(Cell(4, 2), "1");  // a condition
  g.Background = false;
  g.MarkFormulas = false;
  int changes = 0;
  g.OnDataChange = [&](TFastRepGrid&) { ++changes; };
  const std::string shown = Shown(g), rows = Dump(), saved = Saved();

  const std::unique_ptr<TFastGrid> copy = g.Clone();
  auto& c = dynamic_cast<TFastRepGrid&>(*copy);
  EXPECT_EQ(Shown(c), shown);
  EXPECT_EQ(testing::DumpRepGrid(c), rows);
  EXPECT_EQ(Cp1251ToUtf8(c.SaveData(nullptr, "", false)), saved);
  EXPECT_EQ(c.WorkMode(), wmWork);
  EXPECT_EQ(c.XMLHeaders, g.XMLHeaders);
  EXPECT_EQ(c.Lists.Lines, g.Lists.Lines);
  EXPECT_EQ(c.Conditions.Entries(), g.Conditions.Entries());
  EXPECT_EQ(c.DefaultForm(), g.DefaultForm());

  // The grid is edited, its lines inserted and deleted, its mode changed:
  // the copy shows what it showed.
  g.SetValue(Cell(2, 2), "99");
  g.SetValue(Cell(4, 2), "0");
  ASSERT_TRUE(g.RowOperation(roInsertLineAfter, 3));
  ASSERT_TRUE(g.RowOperation(roDeleteLine, 3));
  g.Undo();
  // After edits, line commands, an Undo and a mode change on the grid, the copy still shows what
  // it showed.
  g.SetWorkMode(wmDesign);
  EXPECT_EQ(Shown(c), shown);
  EXPECT_EQ(testing::DumpRepGrid(c), rows);
  // The copy is edited on its own, without the grid's handlers.
  const int before = changes;
  EXPECT_GT(before, 0);
  // The copy has no OnDataChange, so running an operation on it leaves the grid's count unchanged.
  ASSERT_TRUE(c.RowOperation(roInsertLineAfter, 3));
  EXPECT_EQ(changes, before);
  c.SetValue(*RepRangeAt(c, 2, 2), "5");
  EXPECT_EQ(RepRangeAt(c, 2, 2)->text, "5");
  EXPECT_EQ(Cell(2, 2).text, "99");
}

}  // namespace
}  // namespace vexa
