// The report window driven as a user drives it: typing into the grid, the
// save and undo commands, the close question, data places on disk and behind
// URLs, the menus following the current row, autosave, export and preview.
#include "report/window/report_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <filesystem>

#include "editor/ui/grid_widget.h"
#include "editor/ui/inplace_editors.h"
#include "editor/ui/ui_test_support.h"
#include "report/window/find_form.h"
#include "report/window/window_test_support.h"
#include "printing/pages/fastprinting.h"
#include "printing/preview/preview_unit.h"
#include "services/test_http_server.h"
#ifdef VEXA_TEST_HAS_VEXAFS_SERVER
#include "tools/vexafs_server/server_process.h"
#include "base/testing/test_locations.h"
#endif

namespace vexa {
namespace {

using testing::ReadFileIfAny;
using testing::TestFolder;
using testing::WindowFixture;
using testing::WriteFile;

const char* const kHeader = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n";

// Each test gets a fresh data folder and a window whose session names the form.vrk template and
// the single data file W1.xml in that folder. EditReport is left to the tests so they can write a
// data file or change the session first. The headless UI logs every message and answers with
// queued replies.
class ReportFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TestFolder("data");
    form = std::make_unique<TReportForm>();
    form->Session().TemplateName = WindowFixture("form.vrk");
    form->Session().DataPlace = folder;
    form->Session().DataFiles = {"W1.xml"};
    // Records the automatic flag of every save, so tests can tell a manual save (false) from an
    // autosave (true) and count the saves.
    form->OnAfterSave = [this](bool automatic) { saves.push_back(automatic); };
  }
  void TearDown() override {
    // Closes with changes dropped, so teardown asks no question even when a test leaves unsaved
    // values.
    form->CloseReport(true);
    form.reset();
  }
  std::string DataFile() const { return folder + "/W1.xml"; }
  void Type(int col, int row, const QString& text) { testing::TypeInto(form->GridWidget(), col, row, text); }
  // Reads the grid model behind the widget, not the editor, so it sees only values that were
  // committed.
  std::string Text(int col, int row) { return testing::CellText(form->Grid(), col, row); }
  // Actions are looked up by their menu caption text.
  bool Enabled(const char* caption) { return form->Action(caption)->isEnabled(); }

  testing::TScopedHeadlessUi ui;
  std::string folder;
  std::unique_ptr<TReportForm> form;
  // One entry per save in order; true means the save was an autosave.
  std::vector<bool> saves;
};

TEST_F(ReportFormTest, TypedValuesAreSavedAndSaveAndUndoAreDisabledAfterwards) {
  form->EditReport("", "");
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->StatusText(), "Данные загружены");
  EXPECT_FALSE(Enabled("Сохранить"));
  EXPECT_FALSE(Enabled("Отменить"));
  Type(2, 1, "42");
  Type(3, 1, "abc");
  EXPECT_EQ(Text(2, 1), "42");
  EXPECT_TRUE(Enabled("Сохранить"));
  EXPECT_TRUE(Enabled("Отменить"));
  EXPECT_FALSE(form->IsSaved());

  // Ctrl+S reaches the window's command while the grid has the focus.
  QTest::keyClick(&form->GridWidget(), Qt::Key_S, Qt::ControlModifier);
  const std::string saved = ReadFileIfAny(DataFile());
  EXPECT_NE(saved.find("<line id=\"1\"><col id=\"1\">42</col><col id=\"2\">abc</col></line>"),
            std::string::npos)
      << saved;
  EXPECT_FALSE(Enabled("Сохранить"));
  EXPECT_FALSE(Enabled("Отменить"));
  EXPECT_TRUE(form->IsSaved());
  // rfind with position 0 is a starts-with check. The saved file must begin with the window's own
  // line breaks.
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n\r<root>\n\r", 0), 0u) << saved;
  // Exactly one save happened, and it was manual.
  EXPECT_EQ(saves, std::vector<bool>{false});
  // Only the prefix is checked because more text follows it in the status bar.
  EXPECT_EQ(form->StatusText().rfind("Сохранено ", 0), 0u) << form->StatusText();

  // Undo cannot reach behind the save: the log counts as emptied.
  QTest::keyClick(&form->GridWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text(3, 1), "abc");
}

TEST_F(ReportFormTest, UndoingEveryChangeDisablesSaveAndUndo) {
  WriteFile(DataFile(), std::string(kHeader) +
                                "<form id=\"W1\"><table id=\"T1\"><line id=\"1\"><col id=\"1\">7</col></line>"
                                "</table></form>\n</root>\n");
  form->EditReport("", "");
  EXPECT_EQ(Text(2, 1), "7");
  Type(2, 1, "8");
  Type(3, 1, "x");
  // The first undo takes back only "x". The "8" is still unsaved, so both commands stay enabled.
  form->Action("Отменить")->trigger();
  EXPECT_TRUE(Enabled("Сохранить"));
  EXPECT_TRUE(Enabled("Отменить"));
  // The second undo returns to the state loaded from the file, so there is nothing left to save or
  // undo.
  form->Action("Отменить")->trigger();
  EXPECT_FALSE(Enabled("Сохранить"));
  EXPECT_FALSE(Enabled("Отменить"));
  // Undo does not take away what the data file brought.
  form->Action("Отменить")->trigger();
  // A third undo with an empty log changes nothing.
  EXPECT_EQ(Text(2, 1), "7");
}

TEST_F(ReportFormTest, NewCloneEnablesSaveAtOnceUnlessItHasData) {
  struct Case {
    const char* file;  // data file content, or null
    bool saveEnabled;
  } cases[] = {
      {nullptr, true},
      {"<form id=\"W1\"><cloneset id=\"BR\"><clone id=\"1\"><line id=\"params\"><col id=\"inn\">555</col></line>"
       "<table id=\"C\"><line id=\"1\"><col id=\"1\">v</col></line></table></clone></cloneset></form>",
       false},
  };
  // Each case deletes the data file, optionally writes it again, and reopens the same window
  // object.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    std::filesystem::remove(DataFile());
    if (c.file) WriteFile(DataFile(), std::string(kHeader) + c.file + "\n</root>\n");
    // The parameter string "inn=555" picks a clone. Without a file the clone is new, so it is
    // unsaved at once. With the file it is loaded from disk and has nothing to save.
    form->EditReport("", "inn=555");
    EXPECT_EQ(Enabled("Сохранить"), c.saveEnabled);
    EXPECT_FALSE(Enabled("Отменить"));
    // Dropping the changes here makes the next case start with a closed window.
    form->CloseReport(true);
    EXPECT_FALSE(form->isVisible());
  }
  // The new clone saved at once carries its parameter.
  form->EditReport("", "inn=555");
  // Writes the fresh clone without any typing, because it counted as unsaved from the moment it
  // opened.
  form->SaveCommand();
  EXPECT_NE(ReadFileIfAny(DataFile()).find("<col id=\"inn\">555</col>"), std::string::npos)
      << ReadFileIfAny(DataFile());
}

TEST_F(ReportFormTest, CloseAsksAndCancelKeepsWindowAndChanges) {
  form->EditReport("", "");
  Type(2, 1, "5");
  // The queued answer is used by the next message box, which here is the save question asked by
  // close().
  ui.ui.QueueMessageAnswer(MsgResult::Cancel);
  // QWidget::close reports false when the close was refused.
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Text(2, 1), "5");
  EXPECT_TRUE(Enabled("Сохранить"));
  // The question names the form: without a caption, by its form and file.
  ASSERT_EQ(ui.Messages(), std::vector<std::string>{"Сохранить изменения?\n\nНе сохранены изменения в форме:\n  "
                                                    "Форма W1 (" + DataFile() + ")"});
  EXPECT_EQ(ui.ui.Log().back().caption, "Подтверждение");
  // The file is still absent because nothing has been written yet.
  EXPECT_FALSE(std::filesystem::exists(DataFile()));

  // No drops the changes and closes; the close callback runs.
  bool closed = false;
  form->OnClose = [&] { closed = true; };
  ui.ui.QueueMessageAnswer(MsgResult::No);
  // Answering No closes without writing, and the OnClose callback set just above runs.
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(std::filesystem::exists(DataFile()));

  // Yes saves before closing.
  form->EditReport("", "");
  Type(2, 1, "6");
  ui.ui.QueueMessageAnswer(MsgResult::Yes);
  EXPECT_TRUE(form->close());
  EXPECT_NE(ReadFileIfAny(DataFile()).find("<col id=\"1\">6</col>"), std::string::npos);
}

TEST_F(ReportFormTest, FailedSaveOnCloseKeepsWindowAndChanges) {
  // A file stands where the data folder should be made.
  WriteFile(folder + "/blocked", "x");
  // A regular file named "blocked" stands where a folder is needed, so making "blocked/sub" fails
  // and every save fails.
  form->Session().DataPlace = folder + "/blocked/sub";
  form->EditReport("", "");
  Type(2, 1, "5");
  // Yes starts a save. Because the save fails, close() refuses and the typed value survives.
  ui.ui.QueueMessageAnswer(MsgResult::Yes);
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->IsSaved());
  // CloseReport(false) tries to save without asking, fails again, and leaves the window open.
  form->CloseReport(false);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Text(2, 1), "5");
  // The question, then one error for each failed save.
  EXPECT_EQ(ui.Messages().size(), 3u);
}

TEST_F(ReportFormTest, CloseReportOfTheMainWindowSavesOrDrops) {
  form->EditReport("", "");
  Type(2, 1, "11");
  form->CloseReport(false);
  EXPECT_FALSE(form->isVisible());
  EXPECT_NE(ReadFileIfAny(DataFile()).find(">11<"), std::string::npos);
  form->EditReport("", "");
  Type(2, 1, "12");
  form->CloseReport(true);
  EXPECT_EQ(ReadFileIfAny(DataFile()).find(">12<"), std::string::npos);
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ReportFormTest, SecondOpenBringsTheWindowToTheFrontWithoutLoadingAgain) {
  form->EditReport("", "");
  Type(2, 1, "3");
  // The file now holds 99 while the window still holds an unsaved 3.
  WriteFile(DataFile(), std::string(kHeader) +
                                "<form id=\"W1\"><table id=\"T1\"><line id=\"1\"><col id=\"1\">99</col></line>"
                                "</table></form>\n</root>\n");
  form->showMinimized();
  // A second open of a visible window keeps its state: the typed 3 stays and the file's 99 is not
  // read.
  form->EditReport("", "");
  EXPECT_EQ(Text(2, 1), "3");
  EXPECT_TRUE(Enabled("Сохранить"));
  // Restoring from minimized is waited for rather than checked at once.
  EXPECT_TRUE(testing::WaitUntil([&] { return !form->isMinimized(); }));
}

std::string W1File(const char* value) {
  return std::string(kHeader) + "<form id=\"W1\"><table id=\"T1\"><line id=\"1\"><col id=\"1\">" + value +
         "</col></line></table></form>\n</root>\n";
}

// Another program rewrites the data file while the window is open: a window
// without changes of its own reads it again; with changes, the save asks,
// and each answer does what it says.
TEST_F(ReportFormTest, DataFileChangedByAnotherProgramIsNeverWrittenOverUnasked) {
  WriteFile(DataFile(), W1File("1"));
  form->EditReport("", "");
  EXPECT_EQ(Text(2, 1), "1");
  WriteFile(DataFile(), W1File("2"));
  // The outside change arrives asynchronously. The window had no changes of its own, so it reloads
  // without asking and is left saved.
  ASSERT_TRUE(testing::WaitUntil([&] { return Text(2, 1) == "2"; }));
  EXPECT_EQ(form->StatusText().rfind("Файл данных изменен другой программой: данные загружены заново", 0), 0u)
      << form->StatusText();
  EXPECT_TRUE(form->IsSaved());
  EXPECT_TRUE(ui.Messages().empty());
  form->CloseReport(true);

  const struct {
    MsgResult answer;
    bool saved;             // what SaveCommand answers
    const char* shown;      // the window's value afterwards
    const char* inFile;     // the file's value afterwards
  } answers[] = {
      {MsgResult::Cancel, false, "5", "3"},  // the default: both stay as they are
      {MsgResult::Yes, true, "3", "3"},      // read again: the window's change is dropped
      {MsgResult::No, true, "5", "5"},       // write over the other program's change
  };
  // Each answer starts from a file holding 1, types 5, and then has the file rewritten to 3 from
  // outside.
  for (const auto& a : answers) {
    SCOPED_TRACE(static_cast<int>(a.answer));
    WriteFile(DataFile(), W1File("1"));
    form->EditReport("", "");
    Type(2, 1, "5");
    WriteFile(DataFile(), W1File("3"));
    // The window sees the change but keeps what the user typed.
    ASSERT_TRUE(testing::WaitUntil([&] { return form->StatusText().find("изменен другой программой") != std::string::npos; }));
    EXPECT_EQ(Text(2, 1), "5");
    // Remembers the message count so the check below finds exactly one new question, the one asked
    // by this save.
    const size_t asked = ui.Messages().size();
    ui.ui.QueueMessageAnswer(a.answer);
    // Cleared so that only this save's callbacks are counted.
    saves.clear();
    EXPECT_EQ(form->SaveCommand(), a.saved);
    ASSERT_EQ(ui.Messages().size(), asked + 1);
    EXPECT_EQ(ui.Messages().back().rfind("Файл изменен другой программой", 0), 0u) << ui.Messages().back();
    EXPECT_EQ(ui.ui.Log().back().defaultButton, 2);  // Cancel
    EXPECT_EQ(Text(2, 1), a.shown);
    EXPECT_NE(ReadFileIfAny(DataFile()).find(std::string(">") + a.inFile + "<"), std::string::npos);
    EXPECT_EQ(form->IsSaved(), a.saved);
    // Only No writes the file, so only No fires OnAfterSave. Yes reloads the file, and Cancel
    // leaves everything as it was.
    EXPECT_EQ(saves.size(), a.answer == MsgResult::No ? 1u : 0u);
    // Once written, the window's own file is no news: saving again asks nothing.
    if (a.answer == MsgResult::No) {
      Type(2, 1, "6");
      EXPECT_TRUE(form->SaveCommand());
      // After the window's own write, the file is no longer seen as changed from outside, so no
      // second question is asked.
      EXPECT_EQ(ui.Messages().size(), asked + 1);
    }
    form->CloseReport(true);
  }
}

TEST_F(ReportFormTest, AutosaveLeavesAFileChangedByAnotherProgram) {
  WriteFile(DataFile(), W1File("1"));
  form->EditReport("", "");
  Type(2, 1, "5");
  WriteFile(DataFile(), W1File("3"));
  // Calls the timer's handler directly instead of waiting for the interval.
  form->AutosaveTick();
  // The outside value 3 stays in the file, and the typed 5 stays unsaved in the window.
  EXPECT_NE(ReadFileIfAny(DataFile()).find(">3<"), std::string::npos);
  EXPECT_EQ(form->StatusText().rfind("Автосохранение пропущено: файл данных изменен другой программой", 0), 0u)
      << form->StatusText();
  EXPECT_FALSE(form->IsSaved());
  EXPECT_EQ(Text(2, 1), "5");
  EXPECT_TRUE(saves.empty());
  // Autosave skips without asking, unlike SaveCommand.
  EXPECT_TRUE(ui.Messages().empty());
}

#ifdef VEXA_TEST_HAS_VEXAFS_SERVER
// The same for a file behind a "vexafs:" address: the server's copy is
// compared before anything is written.
TEST_F(ReportFormTest, VexafsFileChangedOnTheServerIsAskedAbout) {
  const std::string root = TestFolder("vexafs-root");
  WriteFile(root + "/data/W1.xml", W1File("1"));
  // Runs a server that serves the given root folder and lets anonymous clients write.
  vexafs::testing::ServerProcess server({"--root", root, "--anonymous", "write"});
  form->Session().DataPlace = "vexafs://" + server.Host() + "/data";
  form->EditReport("", "");
  EXPECT_EQ(Text(2, 1), "1");
  Type(2, 1, "5");
  // Changes the server's copy straight on its disk, behind the window's back.
  WriteFile(root + "/data/W1.xml", W1File("3"));
  ui.ui.QueueMessageAnswer(MsgResult::Cancel);
  // Cancel refuses the save, and the server file keeps 3.
  EXPECT_FALSE(form->SaveCommand());
  EXPECT_NE(ReadFileIfAny(root + "/data/W1.xml").find(">3<"), std::string::npos);
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].rfind("Файл изменен другой программой", 0), 0u);
  // No writes the window's 5 over the server's copy.
  ui.ui.QueueMessageAnswer(MsgResult::No);
  EXPECT_TRUE(form->SaveCommand());
  EXPECT_NE(ReadFileIfAny(root + "/data/W1.xml").find(">5<"), std::string::npos);
  // Unchanged since the window wrote it: the next save asks nothing.
  Type(2, 1, "6");
  EXPECT_TRUE(form->SaveCommand());
  // The count is still two, the questions asked by the earlier saves, so the third save asked
  // nothing.
  EXPECT_EQ(ui.Messages().size(), 2u);
  EXPECT_NE(ReadFileIfAny(root + "/data/W1.xml").find(">6<"), std::string::npos);
}
#endif

TEST(ReportFormHttp, ServerFailureIsAnErrorNotAnEmptyFile) {
  testing::TScopedHeadlessUi ui;
  // The server answers 500 to every request, so loading the data file cannot succeed.
  testing::TestHttpServer server([](const testing::RecordedRequest&) {
    return testing::TestHttpServer::Answer(500, "broken");
  });
  TReportForm form;
  form.Session().TemplateName = WindowFixture("form.vrk");
  form.Session().DataPlace = "http://" + server.Host() + "/data";
  form.Session().DataFiles = {"W1.xml"};
  // Opening fails with an exception and exactly one message, rather than showing an empty form.
  EXPECT_ANY_THROW(form.EditReport("", ""));
  EXPECT_EQ(ui.Messages().size(), 1u);
  form.CloseReport(true);
}

TEST_F(ReportFormTest, FailuresToOpen) {
  // A template that cannot be read leaves the window closed.
  form->Session().TemplateName = WindowFixture("missing.vrk");
  // No message is checked here: the template failure only throws.
  EXPECT_ANY_THROW(form->EditReport("", ""));
  EXPECT_FALSE(form->isVisible());

  // A malformed data file: shown to the user, then passed on.
  form->Session().TemplateName = WindowFixture("form.vrk");
  // The XML stops in the middle of a col element.
  WriteFile(DataFile(), std::string(kHeader) + "<form id=\"W1\"><table id=\"T1\"><line id=\"1\"><col");
  EXPECT_ANY_THROW(form->EditReport("", ""));
  // The parse error is shown once before the exception leaves EditReport.
  ASSERT_EQ(ui.Messages().size(), 1u);
}

TEST_F(ReportFormTest, ViewIsReadOnly) {
  form->ViewReport("");
  EXPECT_TRUE(form->Grid().ReadOnly);
  // In view mode the autosave interval choices and "clear all" are disabled, along with editing.
  EXPECT_FALSE(form->Action("10 минут")->isEnabled());
  EXPECT_FALSE(Enabled("Очистить все"));
  TFastGridWidget& w = form->GridWidget();
  w.MoveTo(2, 1);
  QTest::keyClicks(&w, "9");
  // Return is pressed only if typing opened an editor at all.
  if (w.Editor()) QTest::keyClick(w.Editor()->Widget(), Qt::Key_Return);
  // Whether or not an editor opened, the cell stays empty and nothing is left to save.
  EXPECT_EQ(Text(2, 1), "");
  EXPECT_TRUE(form->IsSaved());
}

TEST_F(ReportFormTest, MenusFollowTheCurrentRow) {
  form->EditReport("", "");
  const QList<QAction*> top = form->menuBar()->actions();
  QStringList titles;
  for (QAction* a : top) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"Файл", "Правка", "Списки", "Фрагменты", "Вид", "Настройки"}));

  // Row 2 is a list row: row commands and the lists menu are enabled, and fragments are not.
  form->GridWidget().MoveTo(2, 2);  // a list row
  EXPECT_TRUE(Enabled("Добавить строку после"));
  EXPECT_TRUE(form->MainMenu("Списки")->isEnabled());
  EXPECT_FALSE(form->MainMenu("Фрагменты")->isEnabled());
  // Row 4 lies inside a clone's table, so fragment commands are enabled and adding a list row is
  // not.
  form->GridWidget().MoveTo(2, 4);  // a clone's table
  EXPECT_FALSE(Enabled("Добавить строку после"));
  EXPECT_TRUE(Enabled("Добавить фрагмент после"));
  EXPECT_TRUE(form->MainMenu("Фрагменты")->isEnabled());
  form->GridWidget().MoveTo(2, 1);  // a plain table
  EXPECT_FALSE(form->MainMenu("Списки")->isEnabled());
  EXPECT_FALSE(form->MainMenu("Фрагменты")->isEnabled());
  // Paste follows the clipboard too.
  QApplication::clipboard()->setText(QStringLiteral("12"));
  EXPECT_TRUE(Enabled("Вставить"));
  QApplication::clipboard()->clear();
  EXPECT_FALSE(Enabled("Вставить"));
  // Column 1 is template text, so paste stays disabled even with text on the clipboard.
  form->GridWidget().MoveTo(1, 1);  // a text of the template
  QApplication::clipboard()->setText(QStringLiteral("12"));
  EXPECT_FALSE(Enabled("Вставить"));
}

TEST_F(ReportFormTest, RowCommandsAskWhenConfirmationIsTicked) {
  form->EditReport("", "");
  form->GridWidget().MoveTo(2, 2);
  form->Action("Добавить строку после")->trigger();
  EXPECT_EQ(form->Grid().RepRow(3).line_no, 2);
  EXPECT_TRUE(Enabled("Сохранить"));
  form->GridWidget().MoveTo(2, 3);
  // No keeps the row, so row 3 still belongs to table L.
  ui.ui.QueueMessageAnswer(MsgResult::No);
  form->Action("Удалить строку")->trigger();
  EXPECT_EQ(form->Grid().RepRow(3).table, "L");
  ui.ui.QueueMessageAnswer(MsgResult::Yes);
  // Yes deletes it, and the row that followed, from table P, moves up to row 3.
  form->Action("Удалить строку")->trigger();
  EXPECT_EQ(form->Grid().RepRow(3).table, "P");
  EXPECT_EQ(ui.Messages(), (std::vector<std::string>{"Вы действительно хотите удалить строку?",
                                                      "Вы действительно хотите удалить строку?"}));
  // Not asked once the confirmation is unticked.
  form->Action("Подтверждать удаление фрагментов")->setChecked(false);
  form->GridWidget().MoveTo(2, 4);
  form->Action("Добавить фрагмент после")->trigger();
  form->GridWidget().MoveTo(2, 6);
  form->Action("Удалить фрагмент")->trigger();
  // The count is still two, so the fragment commands asked nothing once their confirmation was
  // unticked.
  EXPECT_EQ(ui.Messages().size(), 2u);
}

TEST_F(ReportFormTest, ClearAllAsksAndReloadForgetsChanges) {
  WriteFile(DataFile(), std::string(kHeader) +
                            "<form id=\"W1\"><table id=\"T1\"><line id=\"1\"><col id=\"1\">7</col></line>"
                            "</table></form>\n</root>\n");
  form->EditReport("", "");
  // No leaves the loaded 7 in place, and the window stays saved.
  ui.ui.QueueMessageAnswer(MsgResult::No);
  form->Action("Очистить все")->trigger();
  EXPECT_EQ(Text(2, 1), "7");
  EXPECT_TRUE(form->IsSaved());
  ui.ui.QueueMessageAnswer(MsgResult::Yes);
  // Yes empties the grid, which leaves changes to save.
  form->Action("Очистить все")->trigger();
  EXPECT_EQ(Text(2, 1), "");
  EXPECT_FALSE(form->IsSaved());
  EXPECT_EQ(ui.Messages(), (std::vector<std::string>{"Все данные будут удалены. Продолжить?",
                                                      "Все данные будут удалены. Продолжить?"}));
  // Reading the file again shows what it holds, with nothing left to save.
  form->LoadData();
  EXPECT_EQ(Text(2, 1), "7");
  EXPECT_TRUE(form->IsSaved());
  EXPECT_FALSE(Enabled("Отменить"));
}

TEST_F(ReportFormTest, AutosaveSavesOnlyUnsavedChanges) {
  form->EditReport("", "");
  form->Action("5 минут")->trigger();
  EXPECT_TRUE(form->AutosaveTimer().isActive());
  // Five minutes is 5 × 60 × 1000 = 300000 ms.
  EXPECT_EQ(form->AutosaveTimer().interval(), 300000);
  // A tick with nothing unsaved writes no file at all.
  form->AutosaveTick();
  EXPECT_FALSE(std::filesystem::exists(DataFile()));
  Type(2, 1, "77");
  // With unsaved changes the tick writes the file and reports the save as automatic.
  form->AutosaveTick();
  EXPECT_NE(ReadFileIfAny(DataFile()).find(">77<"), std::string::npos);
  EXPECT_EQ(saves, std::vector<bool>{true});
  EXPECT_EQ(form->StatusText().rfind("Сохранено автоматически ", 0), 0u);
  EXPECT_TRUE(form->AutosaveTimer().isActive());
  EXPECT_TRUE(form->IsSaved());
  // Turning autosave off stops the timer.
  form->Action("Выключено")->trigger();
  EXPECT_FALSE(form->AutosaveTimer().isActive());
}

TEST_F(ReportFormTest, EachExcelExportGetsItsOwnFile) {
  form->EditReport("", "");
  Type(2, 1, "15");
  // Two exports in a row must not share a path. Both are non-empty and are removed afterwards.
  const std::string first = form->ExportToTemporaryFile();
  const std::string second = form->ExportToTemporaryFile();
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_GT(std::filesystem::file_size(path), 0u) << path;
    std::filesystem::remove(path);
  }
}

TEST_F(ReportFormTest, PreviewPrintsTheGridThroughThePageEngine) {
  form->EditReport("", "");
  Type(2, 1, "21");
  form->Action("Просмотр")->trigger();
  // The preview is produced asynchronously, so the test waits up to 30 seconds for the printing to
  // go idle.
  ASSERT_TRUE(form->Printing().WaitIdle(30000));
  const TPassResult result = form->Printing().LastResult();
  EXPECT_GE(result.pagesWritten, 1);
  EXPECT_FALSE(result.failed);
  EXPECT_NE(TPreviewForm::Instance(), nullptr);
  // The preview is one shared window reached through a static instance, so it is closed here to
  // keep it from outliving the test.
  TPreviewForm::ClosePreview();
}

TEST_F(ReportFormTest, FindMovesFromMatchToMatch) {
  // Grid positions of the matches: "Alpha" at (3,1), "alphabet" at (2,2) and "ALPHA" at (2,3).
  WriteFile(DataFile(), std::string(kHeader) +
                                "<form id=\"W1\"><table id=\"T1\"><line id=\"1\"><col id=\"2\">Alpha</col></line>"
                                "</table><table id=\"L\"><line id=\"1\"><col id=\"1\">alphabet</col></line>"
                                "<line id=\"2\"><col id=\"1\">ALPHA</col></line></table></form>\n</root>\n");
  form->EditReport("", "");
  TReportForm::TFindOptions o;
  form->GridWidget().MoveTo(1, 1);
  // The default options search down, ignore case and accept substrings, so the matches from (1,1)
  // are (3,1), then (2,2), then (2,3).
  ASSERT_TRUE(form->FindText("alpha", o));
  EXPECT_EQ(form->Grid().CurrentCell(), (TGridCell{3, 1}));
  ASSERT_TRUE(form->FindText("alpha", o));
  EXPECT_EQ(form->Grid().CurrentCell(), (TGridCell{2, 2}));
  ASSERT_TRUE(form->FindText("alpha", o));
  EXPECT_EQ(form->Grid().CurrentCell(), (TGridCell{2, 3}));
  // Past the last match the search fails instead of wrapping around.
  EXPECT_FALSE(form->FindText("alpha", o));
  o.up = true;
  o.whole = true;
  // Searching up from (2,3) skips the current cell, rejects "alphabet" as not a whole word, and
  // stops at "Alpha" in (3,1).
  ASSERT_TRUE(form->FindText("alpha", o));
  EXPECT_EQ(form->Grid().CurrentCell(), (TGridCell{3, 1}));
  o.caseSensitive = true;
  form->GridWidget().MoveTo(3, 3);
  // With case required, the only whole word that fits would be lowercase "alpha", and none exists.
  EXPECT_FALSE(form->FindText("alpha", o));
}

TEST_F(ReportFormTest, DictionaryButtonShowsTheListDialog) {
  form->EditReport("", "");
  TFastGridWidget& w = form->GridWidget();
  w.MoveTo(3, 6);
  QString title;
  int shown = 0;
  // The dialog is modal: look at it, then cancel it.
  QTimer poll;
  // OpenEditor does not return while the modal list dialog is open, so a timer checks every 20 ms
  // for the dialog, records its title and cancels it.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      title = dialog->windowTitle();
      ++shown;
      dialog->reject();
    }
  });
  poll.start(20);
  ASSERT_TRUE(w.OpenEditor({}, true));
  poll.stop();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(title, QStringLiteral("Выбор из списка"));
  w.EndEdit();
  // Cancelling the choice leaves the cell empty and the form saved.
  EXPECT_EQ(Text(3, 6), "");
  EXPECT_TRUE(form->IsSaved());
}

TEST_F(ReportFormTest, SettingsSurviveTheWindow) {
  form->Action("Раскраска фона")->setChecked(true);
  form->Action("Подтверждать очистку строк")->setChecked(false);
  // Twenty minutes is 20 × 60 × 1000 = 1200000 ms.
  form->Action("20 минут")->trigger();
  form->EditReport("", "");
  form->CloseReport(true);
  // A new window that was never opened already shows the settings the first window changed.
  TReportForm second;
  EXPECT_TRUE(second.Action("Раскраска фона")->isChecked());
  EXPECT_TRUE(second.Grid().Background);
  EXPECT_FALSE(second.Action("Подтверждать очистку строк")->isChecked());
  EXPECT_TRUE(second.Action("20 минут")->isChecked());
  EXPECT_EQ(second.AutosaveTimer().interval(), 1200000);
  EXPECT_TRUE(second.AutosaveTimer().isActive());
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// A demo form with a company's data in its window; the picture is kept in
// the build folder to be looked at (docs/report-window.png comes from it).
TEST(ReportFormPicture, DemoFormInItsWindow) {
  testing::TScopedHeadlessUi ui;
  TReportForm form;
  // The data file carries the same name as the template, F1.vrk.
  form.Session().TemplatePlace = testing::ExamplePath("forms");
  form.Session().TemplateName = "F1.vrk";
  form.Session().DataPlace = testing::ExamplePath("data/alfa/2026-03-31");
  form.Session().DataFiles = {"F1.vrk"};
  form.setWindowTitle(QStringLiteral("Форма F1 — ООО «Альфа-Трейд»"));
  form.resize(1000, 640);
  form.ViewReport("");
  // The view holds loaded data, so the picture does not show an empty form.
  EXPECT_TRUE(form.Grid().HasData(false));
  const QImage picture = form.grab().toImage();
  const std::string folder = vexa::testing::BinaryDir() + "/screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(picture.save(QString::fromStdString(folder + "/report-window.png")));
  // The cell popup over a value cell, and the find dialog.
  form.GridWidget().MoveTo(4, 6);
  QMenu* popup = form.PopupMenu();
  popup->popup(form.mapToGlobal(QPoint(300, 200)));
  // The menu appears asynchronously, so the test waits before grabbing it.
  ASSERT_TRUE(testing::WaitUntil([&] { return popup->isVisible(); }));
  EXPECT_TRUE(popup->grab().save(QString::fromStdString(folder + "/report-window-popup.png")));
  popup->hide();
  form.Action("Найти")->trigger();
  EXPECT_TRUE(TFindForm::Instance().grab().save(QString::fromStdString(folder + "/report-window-find.png")));
  // The find dialog is a shared instance, so it is destroyed to keep it from outliving the test.
  TFindForm::Destroy();
  form.CloseReport(true);
}

}  // namespace
}  // namespace vexa
