// The report object as scripts call it: defaults, menus added by scripts,
// conditions with reload, several data files, the close question and the
// callbacks with their arguments.
#include "report/window/vexaReport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <filesystem>
#include <QImage>
#include <QToolBar>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "editor/ui/grid_widget.h"
#include "editor/ui/inplace_editors.h"
#include "report/window/report_form.h"
#include "report/window/window_test_support.h"

namespace vexa {
namespace {

using testing::ReadFileIfAny;
using testing::WriteFile;

// The XML declaration and opening root element at the start of each data file written by these
// tests; each such file ends with the closing root element.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n";

std::string T1File(const std::string& value) {
  return kHeader + "<form id=\"W1\"><table id=\"T1\"><line id=\"1\"><col id=\"1\">" + value +
         "</col></line></table></form>\n</root>\n";
}

class VexaReportTest : public ::testing::Test {
 protected:
  // Each test gets a fresh data folder and a report on the fixture form form.vrk. Context is set
  // to a function, so the first argument of every callback is a function value, as the menu test
  // checks.
  void SetUp() override {
    folder = testing::TestFolder("data");
    report = MakeRef<TvexaReport>();
    PutProperty(*report, "FilePlace", testing::WindowFixture(""));
    PutProperty(*report, "FileName", "form.vrk");
    PutProperty(*report, "DataPlace", folder);
    PutProperty(*report, "Context", Variant(MakeScriptFunction([](const std::vector<Variant>&) {
                  return Variant();
                })));
  }
  // The report's window is closed through the form before the reference is dropped, so no test
  // leaves a report window behind.
  void TearDown() override {
    report->Form().CloseReport(true);
    report = nullptr;
  }
  // A callback that records its calls.
  ScriptFunctionPtr Recorder(std::vector<std::vector<Variant>>& calls) {
    // The lambda holds `calls` by reference, so the vector must outlive every call of the
    // callback. Each call appends its whole argument list.
    return MakeScriptFunction([&calls](const std::vector<Variant>& args) {
      calls.push_back(args);
      return Variant();
    });
  }
  // Cells are addressed as (column, row) of the grid, not by the file's col and line ids.
  void Type(int col, int row, const QString& text) { testing::TypeInto(report->Form().GridWidget(), col, row, text); }
  std::string Text(int col, int row) { return testing::CellText(report->Form().Grid(), col, row); }

  // Constructed before SetUp runs, so message boxes are already headless and old window settings
  // are gone when the report is made.
  testing::TScopedHeadlessUi ui;
  std::string folder;
  Ref<TvexaReport> report;
};

// Uses a report of its own rather than the fixture's, so no property set in SetUp hides a default.
TEST_F(VexaReportTest, DefaultsOfTheMembers) {
  auto fresh = MakeRef<TvexaReport>();
  EXPECT_EQ(GetProperty(*fresh, "Datas").AsString(), "");
  EXPECT_EQ(GetProperty(*fresh, "FileName").AsString(), "");
  EXPECT_EQ(GetProperty(*fresh, "FilePlace").AsString(), "");
  EXPECT_EQ(GetProperty(*fresh, "DataPlace").AsString(), "");
  EXPECT_FALSE(GetProperty(*fresh, "Reverse").AsBool());
  EXPECT_EQ(GetProperty(*fresh, "XMLHeaders").AsString(), "<root>");
  EXPECT_EQ(GetProperty(*fresh, "XMLFooters").AsString(), "</root>");
  EXPECT_EQ(GetProperty(*fresh, "DefaultPeriod").AsString(), "21.04.2016");
  EXPECT_FALSE(fresh->Form().isVisible());  // shown by edit or view only
  PutProperty(*fresh, "XMLHeaders", "<root>\r\n<!-- x -->");
  // A value with CR LF is split into lines in the grid and joined again with CR LF when it is read
  // back.
  EXPECT_EQ(fresh->Form().Grid().XMLHeaders, (std::vector<std::string>{"<root>", "<!-- x -->"}));
  EXPECT_EQ(GetProperty(*fresh, "XMLHeaders").AsString(), "<root>\r\n<!-- x -->");
  PutProperty(*fresh, "Caption", "Форма 1");
  EXPECT_EQ(fresh->Form().windowTitle(), QStringLiteral("Форма 1"));
}

// The path's first part names the top menu and the second the item. Adding the same path twice
// must leave one top menu holding one item.
TEST_F(VexaReportTest, MenuItemAddedTwiceIsOneItem) {
  std::vector<std::vector<Variant>> calls;
  PutProperty(*report, "onMenuClicked", Variant(Recorder(calls)));
  for (int i = 0; i < 2; ++i) Invoke(*report, "AddMenuItem", {"Данные/Проверить", "check"});
  int data = 0;
  QMenu* menu = nullptr;
  for (QAction* a : report->Form().menuBar()->actions()) {
    if (a->text() == QStringLiteral("Данные")) {
      ++data;
      menu = a->menu();
    }
  }
  ASSERT_EQ(data, 1);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Проверить"));

  Invoke(*report, "edit");
  menu->actions()[0]->trigger();
  ASSERT_EQ(calls.size(), 1u);  // one call for one click
  ASSERT_EQ(calls[0].size(), 3u);
  // The callback's arguments are Context, the item text and the tag given to AddMenuItem.
  EXPECT_TRUE(calls[0][0].Type() == VarType::Function);  // the Context object
  EXPECT_EQ(calls[0][1].AsString(), "Проверить");
  EXPECT_EQ(calls[0][2].AsString(), "check");
}

TEST_F(VexaReportTest, MenuItemWithAnImageGetsAToolbarButton) {
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const std::string image = folder + "/check.png";
  // The picture is written into the test folder so that the path given to AddMenuItem names a real
  // file.
  ASSERT_TRUE(picture.save(QString::fromStdString(image)));
  std::vector<std::vector<Variant>> calls;
  PutProperty(*report, "onMenuClicked", Variant(Recorder(calls)));
  Invoke(*report, "AddMenuItem", {"Сервис/Проверить", "check", image, false, false});
  QAction* button = nullptr;
  for (QAction* a : report->Form().ToolBar()->actions()) {
    // The toolbar action is found by its tool tip, which is the item text after the slash.
    if (a->toolTip() == QStringLiteral("Проверить")) button = a;
  }
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->icon().isNull());
  Invoke(*report, "edit");
  button->trigger();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][2].AsString(), "check");
}

// Clicking an item saves the window's changes first, because the callback already finds the typed
// 5 in W1.vrk. onAfterSave gets 0, and the file rewritten by the callback is shown after it
// returns.
TEST_F(VexaReportTest, MenuItemSavesFirstAndReloadsAfter) {
  std::vector<std::vector<Variant>> saves, clicks;
  PutProperty(*report, "onAfterSave", Variant(Recorder(saves)));
  Invoke(*report, "AddMenuItem", {"Данные/Пересчитать", "calc"});
  // The script changes the file while its item runs; the window shows it after.
  PutProperty(*report, "onMenuClicked", Variant(MakeScriptFunction([&](const std::vector<Variant>& args) {
                clicks.push_back(args);
                EXPECT_NE(ReadFileIfAny(folder + "/W1.vrk").find(">5<"), std::string::npos);
                WriteFile(folder + "/W1.vrk", T1File("500"));
                return Variant();
              })));
  Invoke(*report, "edit");
  Type(2, 1, "5");
  // The top menu is opened through the form before its first item is triggered.
  report->Form().MainMenu("Данные");
  for (QAction* a : report->Form().menuBar()->actions()) {
    if (a->text() == QStringLiteral("Данные")) a->menu()->actions()[0]->trigger();
  }
  ASSERT_EQ(clicks.size(), 1u);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0][1].AsInt(), 0);  // save(0) before the call
  EXPECT_EQ(Text(2, 1), "500");
  // After the reload, the window counts as saved and no longer busy, even though the file changed
  // under it.
  EXPECT_TRUE(report->Form().IsSaved());
  EXPECT_FALSE(report->Form().Busy());
}

// The condition is set twice, yet it counts once, and it takes effect only at the next reload.
// Whether row 5 hides depends on the data read then: once the file has a line in table T2, row 5
// shows again under the same condition.
TEST_F(VexaReportTest, HideEmptyConditionTakesEffectOnReload) {
  Invoke(*report, "edit");
  TFastRepGrid& grid = report->Form().Grid();
  EXPECT_TRUE(grid.IsRowShown(5));
  Invoke(*report, "setCondition", {"$hide_empty", true});
  Invoke(*report, "setCondition", {"$hide_empty", true});  // listed once
  EXPECT_TRUE(grid.IsRowShown(5));                         // not before the next load
  Invoke(*report, "reload");
  EXPECT_FALSE(grid.IsRowShown(5));
  WriteFile(folder + "/W1.vrk",
            kHeader + "<form id=\"W1\"><table id=\"T2\"><line id=\"1\"><col id=\"1\">v</col></line></table>"
                      "</form>\n</root>\n");
  Invoke(*report, "reload");
  EXPECT_TRUE(grid.IsRowShown(5));
  Invoke(*report, "setCondition", {"$hide_empty", false});
  // With the condition off and no data file at all, the reload still shows row 5.
  std::filesystem::remove(folder + "/W1.vrk");
  Invoke(*report, "reload");
  EXPECT_TRUE(grid.IsRowShown(5));
}

TEST_F(VexaReportTest, TwoDataFilesAreReadAndTheLastIsSaved) {
  WriteFile(folder + "/a.xml", kHeader +
                                   "<form id=\"W1\"><table id=\"T1\"><line id=\"1\"><col id=\"1\">1</col></line>"
                                   "</table></form>\n</root>\n");
  WriteFile(folder + "/b.xml", kHeader +
                                   "<form id=\"W1\"><table id=\"T3\"><line id=\"1\"><col id=\"1\">3</col></line>"
                                   "</table></form>\n</root>\n");
  PutProperty(*report, "Datas", "a.xml,b.xml");
  EXPECT_EQ(GetProperty(*report, "Datas").AsString(), "a.xml,b.xml");
  Invoke(*report, "edit");
  EXPECT_EQ(Text(2, 1), "1");
  EXPECT_EQ(Text(2, 6), "3");
  const std::string before = ReadFileIfAny(folder + "/a.xml");
  Type(2, 6, "4");
  Invoke(*report, "save", {7});
  EXPECT_EQ(ReadFileIfAny(folder + "/a.xml"), before);
  EXPECT_NE(ReadFileIfAny(folder + "/b.xml").find(">4<"), std::string::npos);
}

// With an unsaved change, close asks a question. The answer Cancel returns false, keeps the window
// and the typed 9, and skips onClose. The answer No returns true, hides the window and calls
// onClose once with Context only.
TEST_F(VexaReportTest, CloseAnsweredCancelReturnsFalseAndKeepsTheWindow) {
  std::vector<std::vector<Variant>> closes;
  PutProperty(*report, "onClose", Variant(Recorder(closes)));
  Invoke(*report, "edit");
  Type(2, 1, "9");
  ui.ui.QueueMessageAnswer(MsgResult::Cancel);
  EXPECT_FALSE(Invoke(*report, "close").AsBool());
  EXPECT_TRUE(report->Form().isVisible());
  EXPECT_EQ(Text(2, 1), "9");
  EXPECT_TRUE(closes.empty());
  ui.ui.QueueMessageAnswer(MsgResult::No);
  EXPECT_TRUE(Invoke(*report, "close").AsBool());
  EXPECT_FALSE(report->Form().isVisible());
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].size(), 1u);
  // Closing again, with the window closed, asks nothing and calls nothing.
  EXPECT_TRUE(Invoke(*report, "close").AsBool());
  EXPECT_EQ(closes.size(), 1u);
  // Two messages in all: the third close, on a closed window, asked nothing.
  EXPECT_EQ(ui.Messages().size(), 2u);
}

// An explicit save(7) passes 7 to onAfterSave, and an autosave passes null. A value is typed
// before each save so that each one has a change to write.
TEST_F(VexaReportTest, AfterSaveGetsTheSaveArgumentOrNullWhenAutomatic) {
  std::vector<std::vector<Variant>> saves;
  PutProperty(*report, "onAfterSave", Variant(Recorder(saves)));
  Invoke(*report, "edit");
  Type(2, 1, "1");
  Invoke(*report, "save", {7});
  Type(2, 1, "2");
  report->Form().AutosaveTick();
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(saves[0][1].AsInt(), 7);
  EXPECT_TRUE(saves[1][1].IsNull());
}

TEST_F(VexaReportTest, PopupItemGetsTheCurrentCell) {
  std::vector<std::vector<Variant>> calls;
  PutProperty(*report, "onPopupClicked", Variant(Recorder(calls)));
  Invoke(*report, "AddPopupMenuItem", {"Расшифровка", "explain"});
  Invoke(*report, "edit");
  report->Form().GridWidget().MoveTo(3, 1);
  QAction* item = nullptr;
  for (QAction* a : report->Form().PopupMenu()->actions()) {
    if (a->text() == QStringLiteral("Расшифровка")) item = a;
  }
  ASSERT_NE(item, nullptr);
  item->trigger();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 7u);
  EXPECT_EQ(calls[0][1].AsString(), "Расшифровка");
  EXPECT_EQ(calls[0][2].AsString(), "explain");
  EXPECT_EQ(calls[0][3].AsString(), "W1");
  EXPECT_EQ(calls[0][4].AsString(), "T1");
  EXPECT_EQ(calls[0][5].AsInt(), 1);
  EXPECT_EQ(calls[0][6].AsInt(), 2);
}

// A missing form file turns into an AutomationError and the window stays hidden. A coder file that
// is not XML makes registerCoder fail the same way.
TEST_F(VexaReportTest, ErrorsBecomeFailedCalls) {
  PutProperty(*report, "FileName", "missing.vrk");
  EXPECT_THROW(Invoke(*report, "edit"), AutomationError);
  EXPECT_FALSE(report->Form().isVisible());
  // A dictionary that cannot be made: a coder file that is not XML.
  WriteFile(folder + "/broken.xml", "<coder");
  EXPECT_THROW(Invoke(*report, "registerCoder", {"broken", "broken.xml", folder}), AutomationError);
}

TEST_F(VexaReportTest, ConfigurationRoundTripAndMessageBox) {
  // Shown, so that the window has a frame: Left and Top are the frame's,
  // and a saved window comes back where it stood.
  WriteFile(folder + "/W1.vrk", T1File("12"));
  Invoke(*report, "edit");
  PutProperty(*report, "Left", 40);
  PutProperty(*report, "Top", 50);
  PutProperty(*report, "Width", 640);
  PutProperty(*report, "Height", 480);
  // Position and size are stored under the name f1; changing Width and Top afterwards shows that
  // loadConfiguration restores the stored values.
  Invoke(*report, "saveConfiguration", {"f1"});
  PutProperty(*report, "Width", 300);
  PutProperty(*report, "Top", 200);
  Invoke(*report, "loadConfiguration", {"f1"});
  EXPECT_EQ(GetProperty(*report, "Width").AsInt(), 640);
  EXPECT_EQ(GetProperty(*report, "Height").AsInt(), 480);
  EXPECT_EQ(GetProperty(*report, "Left").AsInt(), 40);
  EXPECT_EQ(GetProperty(*report, "Top").AsInt(), 50);

  ui.ui.QueueMessageAnswer(MsgResult::No);
  // The queued answer No comes back as 7, and the log keeps the text and caption that were asked.
  EXPECT_EQ(Invoke(*report, "MessageBox", {"Продолжить?", "Вопрос", 4 + 0x20}).AsInt(), 7);
  EXPECT_EQ(ui.ui.Log().back().text, "Продолжить?");
  EXPECT_EQ(ui.ui.Log().back().caption, "Вопрос");
}

// With Reverse set, zyx in the file shows as xyz in the grid, and typed abc is written as cba.
TEST_F(VexaReportTest, ReverseReadsAndWritesReversedValues) {
  PutProperty(*report, "Reverse", true);
  WriteFile(folder + "/W1.vrk", kHeader +
                                    "<form id=\"W1\"><table id=\"T1\"><line id=\"1\"><col id=\"2\">zyx</col>"
                                    "</line></table></form>\n</root>\n");
  Invoke(*report, "edit");
  EXPECT_EQ(Text(3, 1), "xyz");
  Type(3, 1, "abc");
  Invoke(*report, "save");
  EXPECT_NE(ReadFileIfAny(folder + "/W1.vrk").find("<col id=\"2\">cba</col>"), std::string::npos);
}

// Exporting without edit leaves the window hidden. The opener "true" accepts the workbook. The
// status text changes only when opening has finished, hence the wait with a deadline.
TEST_F(VexaReportTest, ExportToExcelOpensTheWorkbookWithoutTheWindow) {
  WriteFile(folder + "/W1.vrk", T1File("12"));
  TDesktopFileOpener opener("true");  // a program that takes the workbook
  report->Form().SetFileOpener(&opener);
  Invoke(*report, "exportToExcel");
  EXPECT_FALSE(report->Form().isVisible());
  const std::string book = report->Form().LastExcelFile();
  ASSERT_TRUE(testing::WaitUntil([&] { return report->Form().StatusText().find("открыта") != std::string::npos; }));
  EXPECT_EQ(report->Form().StatusText(), "Книга Excel записана и открыта: " + book);
  EXPECT_GT(std::filesystem::file_size(book), 0u);
  std::filesystem::remove(book);
}

// Exporting from an open window keeps the typed 13 in the grid and leaves it unsaved: the export
// neither saves nor reloads.
TEST_F(VexaReportTest, ExportToExcelOfAnOpenWindowKeepsItsChanges) {
  WriteFile(folder + "/W1.vrk", T1File("12"));
  TDesktopFileOpener opener("true");
  report->Form().SetFileOpener(&opener);
  Invoke(*report, "edit");
  Type(2, 1, "13");
  Invoke(*report, "exportToExcel");
  EXPECT_EQ(Text(2, 1), "13");
  EXPECT_FALSE(report->Form().IsSaved());
  std::filesystem::remove(report->Form().LastExcelFile());
}

// With no stored values under the name, the window takes the primary screen's full width and its
// height less 30.
TEST_F(VexaReportTest, LoadConfigurationWithoutSavedValuesFillsTheScreen) {
  Invoke(*report, "loadConfiguration", {"never-saved"});
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(GetProperty(*report, "Width").AsInt(), screen.width());
  EXPECT_EQ(GetProperty(*report, "Height").AsInt(), screen.height() - 30);
}

// A call without an output file only keeps its sheet and writes nothing. The call that names the
// file writes both sheets, first and second, into it.
TEST_F(VexaReportTest, BatchExportKeepsSheetsUntilAFileIsNamed) {
  WriteFile(folder + "/W1.vrk", T1File("12"));
  const std::string out = folder + "/book.xls";
  Invoke(*report, "batchExportToExcel", {"form.vrk", "W1.vrk", "first"});
  EXPECT_FALSE(std::filesystem::exists(out));
  Invoke(*report, "batchExportToExcel", {"form.vrk", "W1.vrk", "second", out});
  ASSERT_TRUE(std::filesystem::exists(out));
  const std::string book = ReadFileIfAny(out);
  EXPECT_NE(book.find("first"), std::string::npos);
  EXPECT_NE(book.find("second"), std::string::npos);
}

}  // namespace
}  // namespace vexa
