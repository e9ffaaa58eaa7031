// The report session without a window: load and save with real files, the
// modified state, data files changed by another writer, URL data places
// against a real HTTP server on loopback, and where a report's files are.
#include "report/report_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "base/testing/test_files.h"
#include "base/ui_services.h"
#include "report/report_places.h"
#include "services/test_http_server.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

using testing::FreshFolder;
using testing::ReadFileIfAny;
using testing::WriteFile;
using Answer = TReportSession::TChangedFileAnswer;
using Result = TReportSession::TSaveResult;
using Check = TReportSession::TDiskCheck;

const char* const kHeader = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n";

std::string W1File(const std::string& value, const std::string& before = "") {
  return kHeader + before + "<form id=\"W1\"><table id=\"T1\"><line id=\"1\"><col id=\"1\">" + value +
         "</col></line></table></form>\n</root>\n";
}

const std::string kOtherForm =
    "<form id=\"OTHER\"><table id=\"X\"><line id=\"1\"><col id=\"1\">keep me</col></line></table></form>\n";

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ReportSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUiServices(&ui);
    folder = FreshFolder("report_session/" + TestName());
    session.TemplateName = vexa::testing::TestDataDir() + "/window/form.vrk";
    session.DataPlace = folder;
    session.DataFiles = {"W1.xml"};
    session.OnStateChanged = [this] { ++stateChanges; };
  }
  void TearDown() override { SetUiServices(nullptr); }

  // Opens the report as the window does, step by step.
  void Open(bool edit = true, const std::string& cloneFilter = "") {
    TStringStream text(session.ReadTemplate());
    session.BeginOpen(edit, cloneFilter);
    session.LoadTemplate(text);
    session.LoadData();
    session.EndOpen("");
  }
  // Types a value as a user does (an undo entry, a data change).
  void Set(int col, int row, const std::string& value) {
    TFastRepRange* cell = RepRangeAt(session.Grid(), col, row);
    ASSERT_NE(cell, nullptr);
    session.Grid().SetValue(*cell, value);
  }
  std::string Text(int col, int row) {
    TFastRepRange* cell = RepRangeAt(session.Grid(), col, row);
    return cell ? cell->text : "<none>";
  }
  std::string DataFile() const { return folder + "/W1.xml"; }
  // A save that must not find the file changed.
  Result SaveUnasked() {
    return session.Save([](const std::string& target) {
      ADD_FAILURE() << "asked about " << target;
      return Answer::Cancel;
    });
  }

  HeadlessUiServices ui;
  std::string folder;
  TReportSession session;
  int stateChanges = 0;
};

TEST_F(ReportSessionTest, LoadAndSaveRoundTripThroughRealFiles) {
  WriteFile(DataFile(), W1File("7", kOtherForm));
  std::vector<std::string> progress;
  session.OnProgress = [&](const std::string& text) { progress.push_back(text); };
  Open();
  EXPECT_EQ(progress, (std::vector<std::string>{"Загрузка справочников", "Загрузка данных, Подождите",
                                                "Данные загружены"}));
  EXPECT_EQ(Text(2, 1), "7");
  EXPECT_EQ(session.SaveTarget(), DataFile());
  EXPECT_EQ(session.SavingFormId(), "W1");
  Set(2, 1, "8");
  Set(3, 1, "abc");
  ASSERT_EQ(SaveUnasked(), Result::Written);
  const std::string saved = ReadFileIfAny(DataFile());
  EXPECT_TRUE(Has(saved, "<line id=\"1\"><col id=\"1\">8</col><col id=\"2\">abc</col></line>")) << saved;
  EXPECT_TRUE(Has(saved, ">keep me<")) << "the file's other forms stay: " << saved;
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n\r<root>\n\r", 0), 0u) << saved;

  // Another session reads what this one wrote.
  TReportSession again;
  again.TemplateName = session.TemplateName;
  again.DataPlace = folder;
  again.DataFiles = {"W1.xml"};
  TStringStream text(again.ReadTemplate());
  again.BeginOpen(false, "");
  again.LoadTemplate(text);
  again.LoadData();
  EXPECT_EQ(RepRangeAt(again.Grid(), 3, 1)->text, "abc");

  // Another report read into a grid of its own leaves this one's alone.
  Set(2, 1, "9");
  const std::unique_ptr<TFastRepGrid> other = session.ReadOtherReport(session.TemplateName, ",W1.xml,");
  EXPECT_EQ(RepRangeAt(*other, 2, 1)->text, "8");
  EXPECT_EQ(Text(2, 1), "9");
  EXPECT_TRUE(session.Modified());
}

TEST_F(ReportSessionTest, SaveMakesTheFolderAndAFailedSaveKeepsTheChanges) {
  session.DataPlace = folder + "/new/sub/";
  Open();
  Set(2, 1, "5");
  ASSERT_EQ(SaveUnasked(), Result::Written);
  EXPECT_TRUE(Has(ReadFileIfAny(folder + "/new/sub/W1.xml"), ">5<"));

  // A file stands where the data folder should be made.
  WriteFile(folder + "/blocked", "x");
  session.DataPlace = folder + "/blocked/sub";
  Open();
  Set(2, 1, "6");
  EXPECT_ANY_THROW(session.Save(nullptr));
  EXPECT_TRUE(session.Modified());
  EXPECT_TRUE(session.CanUndo());
  EXPECT_EQ(Text(2, 1), "6");
}

TEST_F(ReportSessionTest, ModifiedStateFollowsEditsSavesAndReloads) {
  WriteFile(DataFile(), W1File("7"));
  EXPECT_FALSE(session.Modified());
  Open();
  EXPECT_FALSE(session.Modified());
  EXPECT_FALSE(session.CanUndo());

  stateChanges = 0;
  Set(2, 1, "8");
  EXPECT_TRUE(session.Modified());
  EXPECT_TRUE(session.CanUndo());
  EXPECT_GT(stateChanges, 0);
  // Undoing every change leaves nothing to save; undo cannot go behind
  // what the file brought.
  session.Grid().Undo();
  session.DataChanged();
  EXPECT_FALSE(session.Modified());
  EXPECT_FALSE(session.CanUndo());
  EXPECT_EQ(Text(2, 1), "7");

  // A save empties the log as the user sees it.
  Set(2, 1, "9");
  ASSERT_EQ(SaveUnasked(), Result::Written);
  EXPECT_FALSE(session.Modified());
  EXPECT_FALSE(session.CanUndo());

  // A sort changes what is saved without an undo entry.
  session.SetModified(true);
  EXPECT_TRUE(session.Modified());
  EXPECT_FALSE(session.CanUndo());
  // Closing without saving drops the changes from the state.
  Set(2, 1, "10");
  session.SetModified(false);
  EXPECT_FALSE(session.Modified());
  EXPECT_FALSE(session.CanUndo());
  EXPECT_EQ(Text(2, 1), "10");
  // Reading again shows the file, with nothing to save.
  Set(2, 1, "11");
  session.LoadData();
  EXPECT_EQ(Text(2, 1), "9");
  EXPECT_FALSE(session.Modified());
  EXPECT_FALSE(session.CanUndo());

  // A viewed report is read-only and never unsaved.
  Open(false);
  EXPECT_TRUE(session.Grid().ReadOnly);
  session.SetModified(true);
  EXPECT_FALSE(session.Modified());
}

TEST_F(ReportSessionTest, NewCloneIsUnsavedAtOnceUnlessItHasData) {
  const struct {
    const char* file;  // the data file's content, or null
    bool modified;
  } cases[] = {
      {nullptr, true},
      {"<form id=\"W1\"><cloneset id=\"BR\"><clone id=\"1\"><line id=\"params\"><col id=\"inn\">555</col></line>"
       "<table id=\"C\"><line id=\"1\"><col id=\"1\">v</col></line></table></clone></cloneset></form>",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    std::filesystem::remove(DataFile());
    if (c.file) WriteFile(DataFile(), std::string(kHeader) + c.file + "\n</root>\n");
    Open(true, "inn=555");
    EXPECT_EQ(session.Modified(), c.modified);
    EXPECT_FALSE(session.CanUndo());
    // Undoing the user's own changes leaves a new clone unsaved.
    Set(2, 4, "w");
    session.Grid().Undo();
    session.DataChanged();
    EXPECT_EQ(session.Modified(), c.modified);
  }
  std::filesystem::remove(DataFile());
  Open(true, "inn=555");
  ASSERT_EQ(SaveUnasked(), Result::Written);
  EXPECT_FALSE(session.Modified());
  EXPECT_TRUE(Has(ReadFileIfAny(DataFile()), "<col id=\"inn\">555</col>")) << ReadFileIfAny(DataFile());
}

// Another program rewrites the data file: a session without changes of its
// own reads it again; with changes, the check reports both sides changed and
// a save asks, each answer doing what it says; the autosave skips.
TEST_F(ReportSessionTest, DataFileChangedByAnotherWriter) {
  // Each rewrite changes the file's size: two writes within one tick of
  // the file system's clock may leave its time as it was.
  WriteFile(DataFile(), W1File("1"));
  Open();
  EXPECT_EQ(session.CheckDataFilesOnDisk(), Check::Unchanged);
  WriteFile(DataFile(), W1File("22"));
  EXPECT_EQ(session.CheckDataFilesOnDisk(), Check::ReadAgain);
  EXPECT_EQ(Text(2, 1), "22");
  EXPECT_FALSE(session.Modified());
  EXPECT_EQ(session.CheckDataFilesOnDisk(), Check::Unchanged);
  // A cell being edited counts as a change of the session's own.
  WriteFile(DataFile(), W1File("4444"));
  EXPECT_EQ(session.CheckDataFilesOnDisk(true), Check::BothChanged);
  EXPECT_EQ(Text(2, 1), "22");

  const struct {
    Answer answer;
    Result result;
    const char* shown;   // the session's value afterwards
    const char* inFile;  // the file's value afterwards
    bool modified;
  } answers[] = {
      {Answer::Cancel, Result::Cancelled, "5", "333", true},
      {Answer::ReadAgain, Result::Reloaded, "333", "333", false},
      {Answer::WriteOver, Result::Written, "5", "5", false},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(static_cast<int>(a.answer));
    WriteFile(DataFile(), W1File("1"));
    Open();
    Set(2, 1, "5");
    WriteFile(DataFile(), W1File("333"));
    EXPECT_EQ(session.CheckDataFilesOnDisk(), Check::BothChanged);
    EXPECT_EQ(Text(2, 1), "5");
    // The autosave leaves the file and the changes as they are.
    EXPECT_EQ(session.Save(nullptr), Result::Skipped);
    EXPECT_TRUE(Has(ReadFileIfAny(DataFile()), ">333<"));
    EXPECT_TRUE(session.Modified());

    std::vector<std::string> asked;
    EXPECT_EQ(session.Save([&](const std::string& target) {
      asked.push_back(target);
      return a.answer;
    }),
              a.result);
    EXPECT_EQ(asked, std::vector<std::string>{DataFile()});
    EXPECT_EQ(Text(2, 1), a.shown);
    EXPECT_TRUE(Has(ReadFileIfAny(DataFile()), std::string(">") + a.inFile + "<"));
    EXPECT_EQ(session.Modified(), a.modified);
  }
  // Once written, the session's own file is no news: neither the check nor
  // the next save finds it changed.
  EXPECT_EQ(session.CheckDataFilesOnDisk(), Check::Unchanged);
  Set(2, 1, "6");
  EXPECT_EQ(SaveUnasked(), Result::Written);
}

TEST_F(ReportSessionTest, FileThatAppearedSinceTheLoadIsNotWrittenOverUnasked) {
  Open();
  WriteFile(DataFile(), W1File("8"));
  Set(3, 1, "mine");
  int asked = 0;
  EXPECT_EQ(session.Save([&](const std::string&) {
    ++asked;
    return Answer::Cancel;
  }),
            Result::Cancelled);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadFileIfAny(DataFile()), W1File("8"));
  // Unchanged on the session's side: it reads the new file.
  session.SetModified(false);
  EXPECT_EQ(session.CheckDataFilesOnDisk(), Check::ReadAgain);
  EXPECT_EQ(Text(2, 1), "8");
}

TEST_F(ReportSessionTest, WatchedPathsAreTheLocalFilesAndTheirNearestFolders) {
  // The data folder is still to be made: the nearest folder above it is
  // watched, so the first file written there is seen.
  session.DataPlace = folder + "/company/2026";
  Open();
  EXPECT_EQ(session.WatchedPaths(), std::vector<std::string>{folder});
  Set(2, 1, "1");
  ASSERT_EQ(SaveUnasked(), Result::Written);
  EXPECT_EQ(session.WatchedPaths(), (std::vector<std::string>{folder + "/company/2026/W1.xml",
                                                              folder + "/company/2026"}));
  session.DataPlace = "http://127.0.0.1:1/data";
  session.DataFiles = {};
  EXPECT_EQ(session.SaveTarget(), "http://127.0.0.1:1/data/W1.vrk");
}

// URL data places: the other forms of the file stay, the server's copy is
// compared before anything is written over it.
TEST_F(ReportSessionTest, UrlDataPlacesKeepOtherFormsOfTheSameFile) {
  WriteFile(DataFile(), W1File("1", kOtherForm));
  session.DataPlace = "file://" + folder;
  Open();
  EXPECT_EQ(Text(2, 1), "1");
  EXPECT_TRUE(session.WatchedPaths().empty());
  Set(2, 1, "2");
  ASSERT_EQ(SaveUnasked(), Result::Written);
  const std::string saved = ReadFileIfAny(DataFile());
  EXPECT_TRUE(Has(saved, "<col id=\"1\">keep me</col>")) << saved;
  EXPECT_TRUE(Has(saved, "<form id=\"W1\">\n\r<table id=\"T1\">\n\r<line id=\"1\"><col id=\"1\">2</col>")) << saved;
  EXPECT_EQ(session.SaveTarget(), "file://" + folder + "/W1.xml");
}

TEST_F(ReportSessionTest, HttpDataPlaceReadsMergesAndWritesThroughTheServer) {
  testing::TestHttpServer server;
  session.DataPlace = "http://" + server.Host() + "/data";
  // No file on the server yet: an empty form, saved as a new file.
  Open();
  EXPECT_EQ(Text(2, 1), "");
  Set(2, 1, "31");
  ASSERT_EQ(SaveUnasked(), Result::Written);
  EXPECT_TRUE(Has(server.File("/data/W1.xml"), ">31<")) << server.File("/data/W1.xml");

  // Someone else adds another form: the save asks, then keeps it.
  server.SetFile("/data/W1.xml", W1File("31", kOtherForm));
  Set(2, 1, "32");
  int asked = 0;
  ASSERT_EQ(session.Save([&](const std::string& target) {
    EXPECT_EQ(target, "http://" + server.Host() + "/data/W1.xml");
    ++asked;
    return Answer::WriteOver;
  }),
            Result::Written);
  EXPECT_EQ(asked, 1);
  const std::string merged = server.File("/data/W1.xml");
  EXPECT_TRUE(Has(merged, ">keep me<")) << merged;
  EXPECT_TRUE(Has(merged, ">32<")) << merged;
  // Unchanged since the session wrote it: the next save asks nothing.
  Set(2, 1, "33");
  EXPECT_EQ(SaveUnasked(), Result::Written);
  EXPECT_TRUE(Has(server.File("/data/W1.xml"), ">33<"));
}

// A server that fails is an error, never an empty file: loading stops and
// says so, and a save writes nothing over the other forms it could not read.
TEST_F(ReportSessionTest, ServerFailureIsAnErrorNotAnEmptyFile) {
  std::atomic<bool> broken{true};
  testing::TestHttpServer server([&](const testing::RecordedRequest& r) {
    if (broken) return testing::TestHttpServer::Answer(500, "broken");
    if (r.method == "GET") return testing::TestHttpServer::Answer(200, W1File("1", kOtherForm));
    ADD_FAILURE() << "written: " << r.body;
    return testing::TestHttpServer::Answer(200, "stored");
  });
  session.DataPlace = "http://" + server.Host() + "/data";
  std::vector<std::string> errors;
  session.OnReadError = [&](const std::string& text) { errors.push_back(text); };
  EXPECT_ANY_THROW(Open());
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_FALSE(session.DataLoaded());

  broken = false;
  Open();
  EXPECT_EQ(Text(2, 1), "1");
  Set(2, 1, "2");
  broken = true;
  EXPECT_ANY_THROW(session.Save(nullptr));
  EXPECT_TRUE(session.Modified());
}

TEST(ReportPlaces, DictionariesAndPagesOfTheTemplatePlace) {
  const std::string folder = FreshFolder("report_session/place");
  const std::string chm = folder + "/forms.chm";
  WriteFile(chm, "x");
  const struct {
    std::string id, place;
    TDictionarySource::Kind kind;
    std::string file, address;
    bool verify;
  } cases[] = {
      {"okved", folder, TDictionarySource::Coder, "okved.xml", "", true},
      {"okved.xml", folder, TDictionarySource::Coder, "okved.xml", "", true},
      {"okved.XML", folder, TDictionarySource::Coder, "okved.XML", "", true},
      {"okved.code", folder, TDictionarySource::Coder, "okved.code", "", false},
      {"okved.COD", folder, TDictionarySource::Coder, "okved.COD", "", false},
      {"units.dic", folder, TDictionarySource::Plain, "units.dic", "", true},
      {"sub.d/units", folder, TDictionarySource::Coder, "sub.d/units.xml", "", true},
      {"list.htm", folder, TDictionarySource::Html, "", "file://" + folder + "/list.htm", true},
      {"list.htm", chm, TDictionarySource::Html, "", "mk:@MSITStore:" + chm + "::/list.htm", true},
      {"http://h/list.htm", "", TDictionarySource::Html, "", "http://h/list.htm", true},
      {"list.htm", "", TDictionarySource::Html, "", "file://list.htm", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " in " + c.place);
    const TDictionarySource s = DictionarySourceFor(c.id, c.place);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.file, c.file);
    EXPECT_EQ(s.address, c.address);
    EXPECT_EQ(s.verify, c.verify);
  }
  EXPECT_EQ(TemplateAddress(folder, "F1.vrk"), folder + "/F1.vrk");
  EXPECT_EQ(TemplateAddress(folder + "/", "F1.vrk"), folder + "/F1.vrk");
  EXPECT_EQ(TemplateAddress(chm, "F1.vrk"), "mk:@MSITStore:" + chm + "::/F1.vrk");
  EXPECT_EQ(TemplateAddress("", "/a/F1.vrk"), "/a/F1.vrk");
  EXPECT_EQ(TemplateAddress(folder, "http://h/F1.vrk"), "http://h/F1.vrk");
}

TEST(ReportPlaces, DataAddressesJoinThePlaceAndTheName) {
  TReportSession session;
  const struct {
    const char* place;
    const char* address;
  } cases[] = {{"", "W1.xml"}, {"/d", "/d/W1.xml"}, {"/d/", "/d/W1.xml"}, {"C:\\d\\", "C:\\d\\W1.xml"},
               {"vexafs://h/d", "vexafs://h/d/W1.xml"}};
  for (const auto& c : cases) {
    session.DataPlace = c.place;
    EXPECT_EQ(session.DataAddress("W1.xml"), c.address) << c.place;
  }
  // The last data file is the one saved; empty names are left out.
  session.DataPlace = "/d";
  session.DataFiles = {"a.xml", "", "b.xml", ""};
  EXPECT_EQ(session.DataFileNames(), (std::vector<std::string>{"a.xml", "b.xml"}));
  EXPECT_EQ(session.SaveTarget(), "/d/b.xml");
}

// Where an error of the relations check sends the user: the demo's F3 (a
// clone set of branches, two parameter rows each) and F2 (a list).
TEST(ReportSessionCells, FindDataCellFindsTheCellAnErrorNames) {
  HeadlessUiServices ui;
  SetUiServices(&ui);
  const auto open = [](TReportSession& session, const std::string& form) {
    session.TemplatePlace = testing::ExamplesDir() + "/forms";
    session.TemplateName = form + ".vrk";
    session.DataPlace = testing::ExamplesDir() + "/expected/alfa";
    session.DataFiles = {form + ".vrk"};
    TStringStream text(session.ReadTemplate());
    session.BeginOpen(false, "");
    session.LoadTemplate(text);
    session.LoadData();
    session.EndOpen("");
  };
  TReportSession f3, f2;
  open(f3, "F3");
  open(f2, "F2");
  using Where = TReportSession::TDataCell;
  // What the found cell is: data line and column, clone, or the parameter.
  const auto describe = [](TReportSession& s, TGridCell at) -> std::string {
    const TFastRepRange* c = RepRangeAt(s.Grid(), at.col, at.row);
    if (!c) return "none";
    const TFastRepRow& row = s.Grid().RepRow(at.row);
    if (row.type == rtCloneParams) return "clone " + std::to_string(row.clone_no) + " param " + c->param;
    return "clone " + std::to_string(row.clone_no) + " line " + std::to_string(s.Grid().CellLine(*c)) + " col " +
           std::to_string(c->col_id);
  };
  const struct {
    TReportSession* session;
    Where where;
    const char* found;
  } cases[] = {
      {&f3, {"F3", "fil", 3, "fil", 1, 2}, "clone 3 line 1 col 2"},
      {&f3, {"F3", "FIL", 2, "FIL", 3, 1}, "clone 2 line 3 col 1"},  // names without regard to case
      {&f3, {"F3", "fil", 2, "fil", 2, 0}, "clone 2 line 2 col 1"},  // a whole line: its first cell
      {&f3, {"F3", "fil", 3, "fil", 0, 0}, "clone 3 param kod"},     // a whole clone: its first cell
      {&f3, {"F3", "fil", 9, "fil", 1, 1}, "none"},                  // no such clone
      {&f3, {"F1", "", 1, "1", 40, 2}, "none"},                      // a form the window does not show
      {&f2, {"F2", "", 1, "deb", 3, 1}, "clone 1 line 3 col 1"},     // a list line
      {&f2, {"", "", 1, "", 0, 4}, "clone 1 line 0 col 4"},          // the summary line, any form and table
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(*c.session, c.session->FindDataCell(c.where)), c.found)
        << c.where.form << " " << c.where.clone << ":" << c.where.line << ":" << c.where.col;
  }
  SetUiServices(nullptr);
}

}  // namespace
}  // namespace vexa
