/*
 * Tests for the data file reader and writer, run through TDataStorage and TDataForm. Fixtures are
 * loaded and their cells, params and clone counts checked, and saves are compared with exact
 * expected text. Values are also round-tripped through WriteDataFile and ReadDataFile, including
 * reverse mode, line breaks and odd characters in names. Further cases check that truncated,
 * malformed, missing, sparse or huge-numbered input loads what it can without paying memory or
 * disk for the numbers alone, and that saving through addresses or to unwritable places fails
 * without harm.
 */
#include "data/data_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <charconv>
#include <functional>

#include "base/fs_util.h"
#include "data/data_test_util.h"

namespace vexa {
namespace {

using testing_util::Fixture;
using testing_util::FreshFolder;
using testing_util::Slurp;

// The declaration a save with an empty header starts with, ended by CR LF; the expected outputs
// below are built on it.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// Empty header and footer make the writer put out the declaration, the form's XMLHeader, the form
// element and the form's XMLFooter.
std::string SaveToString(const TDataForm& form, const std::string& id, bool reverse = false) {
  TStringStream out;
  WriteDataFile(out, form, id, "", "", reverse);
  return out.Data();
}

// The address space the process uses now (from /proc/self/statm).
size_t AddressSpaceBytes() {
  // The first field of statm is the total program size in pages.
  std::string statm = Slurp("/proc/self/statm");
  size_t pages = 0;
  // from_chars stops at the first space and leaves pages at 0 when nothing parses.
  std::from_chars(statm.data(), statm.data() + statm.size(), pages);
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

int CountFiles(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

TEST(DataFile, LoadsWrapperListsParamsAndBlanks) {
  TDataStorage s;
  // The form name "F" is only the storage key; the id read from the file stays "F0".
  s.LoadForm("F", Fixture("wrapped.xml"), 0, false);
  TDataForm* f = s.FormByName("F", 0, false);
  EXPECT_EQ(f->Id, "F0");
  EXPECT_EQ(f->FileName, Fixture("wrapped.xml"));
  // The wrapper element is kept as the file's text, with its entity reference left unexpanded.
  EXPECT_EQ(f->XMLHeader, "<report kind=\"annual &amp; more\">");
  EXPECT_EQ(f->XMLFooter, "</report>");
  // Each case gives clone set, clone, table, line, column and value; an empty clone set name means
  // the form's own tables at clone 1.
  const testing_util::CellCase cells[] = {
      {"", 1, "T1", 0, 1, "\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3\xD0\xBE"},  // "Итого"
      {"", 1, "T1", 1, 1, "spaced"},
      {"", 1, "T1", 1, 2, ""},
      {"", 1, "T1", 1, 3, "a&b"},
      {"", 1, "T1", 1, 4, "\xC3\xA4"},  // a character Windows-1251 cannot hold
      {"", 1, "L", 0, 2, "99"},
      {"", 1, "L", 1, 1, "first"},
      {"", 1, "L", 2, 1, "second"},
      {"", 1, "L", 2, 2, "2"},
      {"Branches", 1, "T", 1, 1, "x"},
      {"Branches", 3, "T", 2, 4, "y"},
  };
  testing_util::ExpectCells(s, "F", cells);
  // The column count is 4 even though column 2 holds a blank value.
  EXPECT_EQ(s.ColCount("F", "", 1, "T1", 1), 4);
  EXPECT_EQ(s.GetCloneParam("F", "", 1, "inn"), "7701");
  EXPECT_EQ(s.GetCloneParam("F", "Branches", 1, "code"), "01");
  EXPECT_EQ(s.GetCloneParam("F", "Branches", 3, "code"), "03");  // params inside a table
  EXPECT_EQ(s.CloneCount("F", "Branches"), 3);
  // Clone 2 sits between clones 1 and 3 but holds nothing, so it is the first empty one.
  EXPECT_EQ(f->ClonesetByName("Branches", false)->FirstEmptyClone(), 2);  // empty and untouched
  EXPECT_EQ(f->GetTable("", 1, ""), nullptr);
  EXPECT_EQ(f->Clonesets().Count(), 2);
}

TEST(DataFile, SavesExactlyWhatWasHandWritten) {
  TDataStorage s;
  s.LoadForm("F", Fixture("wrapped.xml"), 0, false);
  std::string dir = FreshFolder("save-wrapped");
  // No form id given: the one read from the file is written.
  s.FormByName("F", 0, false)->SaveForm(dir + "out.xml", "", "", "", false);
  // Compared byte for byte with the expected fixture; saving also moves FileName to the new path.
  EXPECT_EQ(Slurp(dir + "out.xml"), Slurp(Fixture("wrapped.expected.xml")));
  EXPECT_EQ(s.FormByName("F", 0, false)->FileName, dir + "out.xml");
  // Given header and footer replace the stored ones; the given form id wins.
  TStringStream out;
  // An empty form id falls back to the form's Id "F0", and the given header replaces both the
  // declaration and the stored XMLHeader.
  WriteDataFile(out, *s.FormByName("F", 0, false), "", "<h>", "</h>", false);
  // "<h>" is 3 characters, the form tag 14 and CR LF 2, which gives 19.
  EXPECT_EQ(out.Data().substr(0, 19), "<h><form id=\"F0\">\r\n");
  // The footer is written after the form's CR LF and gets no line end of its own.
  EXPECT_EQ(out.Data().substr(out.Data().size() - 13), "</form>\r\n</h>");
}

TEST(DataFile, BlankValuesAndEmptyClones) {
  TDataForm f(0);
  f.SetValue("", 1, "T", 1, 1, " x ");
  // A value of whitespace only counts as blank and is not written, while " x " keeps its spaces in
  // the file.
  f.SetValue("", 1, "T", 1, 2, " \t ");
  f.SetValue("", 1, "B", 1, 1, "   ");
  f.SetValue("n", 1, "T", 1, 1, "one");
  // Clones 1 and 3 are written as clones 1 and 2, so clone numbers in the file come out
  // consecutive.
  f.SetValue("n", 3, "T", 1, 1, "three");
  f.SetCloneParam("p", 2, "k", "v");
  // A param with an empty value is left out, and param clone 2 becomes clone 1 in the file.
  f.SetCloneParam("p", 2, "k2", "");
  f.SetValue("empty", 1, "T", 1, 1, "  ");
  f.SetValue("empty", 1, "T", 1, 1, "");
  EXPECT_EQ(SaveToString(f, "F"),
            kDecl +
                "<form id=\"F\">\r\n"
                "<table id=\"T\">\r\n<line id=\"1\"><col id=\"1\"> x </col></line>\r\n</table>\r\n"
                "<table id=\"B\">\r\n</table>\r\n"
                "<cloneset id=\"n\">\r\n"
                "<clone id=\"1\">\r\n<table id=\"T\">\r\n<line id=\"1\"><col id=\"1\">one</col></line>\r\n</table>\r\n</clone>\r\n"
                "<clone id=\"2\">\r\n<table id=\"T\">\r\n<line id=\"1\"><col id=\"1\">three</col></line>\r\n</table>\r\n</clone>\r\n"
                "</cloneset>\r\n"
                "<cloneset id=\"p\">\r\n"
                "<clone id=\"1\">\r\n<line id=\"params\"><col id=\"k\">v</col></line>\r\n</clone>\r\n"
                "</cloneset>\r\n"
                // A line once written and then emptied still counts as data.
                "<cloneset id=\"empty\">\r\n<clone id=\"1\">\r\n<table id=\"T\">\r\n</table>\r\n</clone>\r\n</cloneset>\r\n"
                "</form>\r\n");
  TDataForm back(0);
  TStringStream in(SaveToString(f, "F"));
  ReadDataFile(in, back, false);
  // The reader trims surrounding whitespace, so the " x " that was written comes back as "x".
  EXPECT_EQ(back.GetValue("", 1, "T", 1, 1), "x");
}

TEST(DataFile, ReverseModeReversesValuesOnly) {
  TDataForm f(0);
  f.XMLHeader = "<abc>";
  f.XMLFooter = "</abc>";
  f.SetValue("cs", 1, "tab", 2, 1, "abc");
  // Reversal works by character, so each two-byte UTF-8 letter stays whole and is written in the
  // file's single-byte code page in reverse order; the "<" is escaped after reversal.
  f.SetValue("cs", 1, "tab", 2, 2, "\xD0\x90\xD0\x91<");  // "АБ<"
  f.SetCloneParam("cs", 1, "name", "xyz");
  std::string file = SaveToString(f, "rid", true);
  // Header, ids and element names are not reversed; only values are.
  EXPECT_NE(file.find("<abc><form id=\"rid\">"), std::string::npos);
  EXPECT_NE(file.find("<cloneset id=\"cs\">"), std::string::npos);
  EXPECT_NE(file.find("<col id=\"name\">zyx</col>"), std::string::npos);
  EXPECT_NE(file.find("<line id=\"2\"><col id=\"1\">cba</col><col id=\"2\">&lt;\xC1\xC0</col></line>"),
            std::string::npos);
  TDataForm back(0);
  TStringStream in(file);
  // Reading with reverse set turns the values back, so the round trip gives the original text.
  ReadDataFile(in, back, true);
  EXPECT_EQ(back.GetValue("cs", 1, "tab", 2, 1), "abc");
  EXPECT_EQ(back.GetValue("cs", 1, "tab", 2, 2), "\xD0\x90\xD0\x91<");
  EXPECT_EQ(back.GetCloneParam("cs", 1, "name"), "xyz");
  EXPECT_EQ(back.XMLHeader, "<abc>");
  // Loaded reversed, saved plain: the values come out unreversed.
  EXPECT_NE(SaveToString(back, "rid").find("<col id=\"1\">abc</col>"), std::string::npos);
}

// The XML reader turns CR LF and a lone CR into LF: values keep their CRs
// only because the writer writes them as references.
TEST(DataFile, LineBreaksInValuesSurviveSaveAndLoad) {
  // CR LF, lone CR, lone LF and two CR LF pairs in a row.
  const std::string values[] = {"a\r\nb", "a\rb", "a\nb", "two\r\n\r\nbreaks"};
  std::string dir = FreshFolder("line-breaks");
  for (bool reverse : {false, true}) {
    TDataForm f(0);
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i) {
      f.SetValue("", 1, "T", 1, i + 1, values[i]);
      f.SetCloneParam("cs", 1, "p" + std::to_string(i), values[i]);
    }
    f.SaveForm(dir + "out.xml", "F", "", "", reverse);
    // Plain "a\r\nb" is written as "a&#13;\nb"; reversed it becomes "b\n\ra", written as
    // "b\n&#13;a".
    EXPECT_NE(Slurp(dir + "out.xml").find(reverse ? "b\n&#13;a" : "a&#13;\nb"), std::string::npos);
    TDataForm back(0);
    back.LoadForm(dir + "out.xml", reverse);
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i) {
      SCOPED_TRACE(::testing::Message() << "value " << i << " reverse " << reverse);
      EXPECT_EQ(back.GetValue("", 1, "T", 1, i + 1), values[i]);
      EXPECT_EQ(back.GetCloneParam("cs", 1, "p" + std::to_string(i)), values[i]);
    }
  }
}

TEST(DataFile, SpecialCharactersInNamesKeepTheFileWellFormed) {
  TDataForm f(0);
  // Quote, apostrophe, ampersand and angle brackets in clone set, table and param names are
  // escaped in the attributes, so the same names are read back.
  f.SetValue("x'y&", 1, "a\"<b>", 1, 1, "v");
  f.SetCloneParam("x'y&", 1, "p<", "q");
  std::string file = SaveToString(f, "F&G");
  TDataForm back(0);
  TStringStream in(file);
  ReadDataFile(in, back, false);
  EXPECT_EQ(back.Id, "F&G");
  EXPECT_EQ(back.GetValue("x'y&", 1, "a\"<b>", 1, 1), "v");
  EXPECT_EQ(back.GetCloneParam("x'y&", 1, "p<"), "q");
}

TEST(DataFile, MalformedOrTruncatedFilesLoadWhatPrecedesTheFault) {
  TDataStorage s;
  s.LoadForm("M", Fixture("malformed.xml"), 0, false);
  // Values before the fault in the malformed fixture are kept, and table U after it is never
  // created.
  EXPECT_EQ(s.GetValue("M", "", 1, "T", 1, 1), "a");
  EXPECT_EQ(s.GetValue("M", "", 1, "T", 2, 1), "b");
  EXPECT_EQ(s.GetTable("M", "", 1, "U"), nullptr);

  std::string whole = Slurp(Fixture("wrapped.xml"));
  // The cut falls 20 bytes after the start of the 14-character clone 3 tag, 6 bytes into what
  // follows it.
  size_t cut = whole.find("<clone id=\"3\">") + 20;
  // Cuts at the middle, after 10 bytes and at 0 bytes must load without raising; only the first
  // cut checks values.
  for (size_t at : {cut, whole.size() / 2, size_t{10}, size_t{0}}) {
    std::string dir = FreshFolder("truncated");
    ASSERT_TRUE(WriteFileSafely(dir + "t.xml", whole.substr(0, at)));
    TDataStorage t;
    t.LoadForm("F", dir + "t.xml", 0, false);
    if (at == cut) {
      EXPECT_EQ(t.GetValue("F", "Branches", 1, "T", 1, 1), "x");
      EXPECT_EQ(t.GetValue("F", "", 1, "L", 2, 2), "2");
      // Clone 3 was opened before the cut, so it still counts.
      EXPECT_EQ(t.CloneCount("F", "Branches"), 3);
    }
    // FileName is set even when the file was cut short.
    EXPECT_EQ(t.FormByName("F", 0, false)->FileName, dir + "t.xml");
  }
  // A missing file gives an empty form and no error.
  s.LoadForm("M", "/nonexistent/folder/file.xml", 0, false);
  EXPECT_EQ(s.FormByName("M", 0, false)->Clonesets().Count(), 0);
}

TEST(DataFile, BadNumbersAreNotStored) {
  const std::string doc =
      "<form id=\"N\"><table id=\"T\">"
      "<line id=\"-3\"><col id=\"1\">negative line</col></line>"
      "<line id=\"1\"><col id=\"-1\">negative column</col><col id=\"99999999\">huge column</col>"
      "<col id=\"2\">kept</col></line>"
      "<line id=\"x\"><col id=\"1\">line x is 0</col></line>"
      "</table><cloneset id=\"c\"><clone id=\"2000000000\"><table id=\"T\"><line id=\"1\"><col id=\"1\">huge clone"
      "</col></line></table></clone></cloneset></form>";
  TDataForm f(0);
  TStringStream in(doc);
  ReadDataFile(in, f, false);
  EXPECT_EQ(f.LineCount("", 1, "T"), 1);
  // Columns -1 and 99999999 are dropped; column 2 is kept, so the count is 2.
  EXPECT_EQ(f.ColCount("", 1, "T", 1), 2);
  EXPECT_EQ(f.GetValue("", 1, "T", 1, 2), "kept");
  EXPECT_EQ(f.GetValue("", 1, "T", 0, 1), "line x is 0");
  EXPECT_EQ(f.CloneCount("c"), 1);
}

// Tiny files with far line or column numbers: the table's temporary file and
// the save follow the cells in the file, not the numbers.
TEST(DataFile, SparseNumbersCostWhatTheFileHolds) {
  struct Case {
    const char* file;
    int farLine;
    const char* saved;  // the table's lines as saved
  } cases[] = {
      {"far_line.xml", 4000000,
       "<line id=\"1\"><col id=\"1\">first</col></line>\r\n<line id=\"4000000\"><col id=\"2\">far line</col></line>\r\n"},
      {"far_column.xml", 30001,
       "<line id=\"1\"><col id=\"65535\">last column</col></line>\r\n"
       "<line id=\"30001\"><col id=\"1\">long table</col></line>\r\n"},
      {"highest_line.xml", kMaxDataLine,
       "<line id=\"0\"><col id=\"3\">summary</col></line>\r\n"
       "<line id=\"1073741824\"><col id=\"1\">highest line</col></line>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TDataForm f(0);
    f.LoadForm(Fixture(std::string("sparse/") + c.file), false);
    TDataTable* t = f.GetTable("", 1, "T");
    ASSERT_NE(t, nullptr);
    // Line numbers this far up put the table into its temporary record file.
    ASSERT_TRUE(t->IsFileBacked());
    EXPECT_EQ(t->LineCount(), c.farLine);
    struct stat st {};
    ASSERT_EQ(::stat(t->TempFileName().c_str(), &st), 0);
    // st_blocks counts 512-byte units, so both the apparent and the allocated size stay under 64
    // KiB.
    EXPECT_LT(st.st_size, 64 * 1024);
    EXPECT_LT(st.st_blocks * 512, 64 * 1024);
    int walked = 0;
    // NextLine visits only lines holding cells, so the gap up to the far line is not walked.
    for (int l = t->NextLine(-1); l >= 0; l = t->NextLine(l)) ++walked;
    EXPECT_LT(walked, 1000);  // the lines of two pages at most
    EXPECT_EQ(SaveToString(f, "S"),
              kDecl + "<form id=\"S\">\r\n<table id=\"T\">\r\n" + c.saved + "</table>\r\n</form>\r\n");
  }
}

// Memory follows the values of a file, not its highest column or clone
// number: each file below asked for gigabytes. The load runs in a child
// whose address space is limited; it exits 0 only when all values arrived.
TEST(DataFile, FarColumnsAndClonesDoNotAskForMemory) {
  std::string columns = "<form id=\"M\"><table id=\"T\">";
  for (int l = 1; l <= 2000; ++l) {
    // 2000 lines, each holding a value in column 65535 only.
    columns += "<line id=\"" + std::to_string(l) + "\"><col id=\"65535\">" + std::to_string(l) + "</col></line>";
  }
  columns += "</table></form>";
  std::string clones = "<form id=\"M\">";
  for (int s = 1; s <= 50; ++s) {
    clones += "<cloneset id=\"s" + std::to_string(s) + "\"><clone id=\"1000000\"><table id=\"T\"><line id=\"2000\">"
              "<col id=\"65535\">" + std::to_string(s) + "</col></line></table></clone></cloneset>";
  }
  clones += "</form>";
  struct Case {
    const std::string& doc;
    std::function<bool(const TDataForm&)> loaded;
  } cases[] = {
      {columns, [](const TDataForm& f) {
         return f.GetValue("", 1, "T", 2000, 65535) == "2000" && f.GetValue("", 1, "T", 1, 65535) == "1";
       }},
      {clones, [](const TDataForm& f) {
         // Clone 1000000 is read back at kMaxCloneNo, which is also each set's clone count.
         return f.CloneCount("s50") == kMaxCloneNo && f.GetValue("s50", kMaxCloneNo, "T", 2000, 65535) == "50" &&
                f.GetValue("s1", kMaxCloneNo, "T", 2000, 65535) == "1";
       }},
  };
  for (const Case& c : cases) {
    // EXPECT_EXIT runs the block in a child process, so the address space limit set there does not
    // reach the test process.
    EXPECT_EXIT(
        {
          rlimit limit{};
          limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(AddressSpaceBytes()) + (512u << 20);
          setrlimit(RLIMIT_AS, &limit);
          TDataForm f(0);
          TStringStream in(c.doc);
          ReadDataFile(in, f, false);
          _exit(c.loaded(f) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(DataFile, AddressesGoThroughTheAddressLayer) {
  std::string dir = FreshFolder("addresses");
  TDataStorage s;
  s.SetValue("F", "", 1, "T", 1, 1, "\xD0\x96 packed");
  // The file_zip scheme writes compressed data, so the file on disk does not start with the
  // declaration.
  s.SaveForm("file_zip://" + dir + "f.xml.gz", "F", "", "", false);
  EXPECT_NE(Slurp(dir + "f.xml.gz").substr(0, 2), "<?");  // compressed on the disk
  TDataStorage back;
  back.LoadForm("F", "file_zip://" + dir + "f.xml.gz", 0, false);
  EXPECT_EQ(back.GetValue("F", "", 1, "T", 1, 1), "\xD0\x96 packed");
  s.SaveForm("file://" + dir + "plain.xml", "F", "", "", false);
  back.LoadForm("F", "file://" + dir + "plain.xml", 0, false);
  EXPECT_EQ(back.GetValue("F", "", 1, "T", 1, 1), "\xD0\x96 packed");
  // FileName keeps the address as it was given, scheme included.
  EXPECT_EQ(back.FormByName("F", 0, false)->FileName, "file://" + dir + "plain.xml");
  // A missing file behind an address is an empty form, an unknown scheme an error.
  back.LoadForm("F", "file://" + dir + "missing.xml", 0, false);
  EXPECT_EQ(back.FormByName("F", 0, false)->Clonesets().Count(), 0);
  // An unknown scheme raises EStreamError instead of giving an empty form.
  EXPECT_THROW(back.LoadForm("F", "nosuch://host/f.xml", 0, false), EStreamError);
}

TEST(DataFile, SaveToUnwritablePlaceFailsAndKeepsOldFile) {
  TDataStorage s;
  s.SetValue("F", "", 1, "T", 1, 1, "new");
  EXPECT_THROW(s.SaveForm("/proc/no-such-folder/f.xml", "F", "", "", false), EStreamError);
  // A failed save leaves FileName unchanged.
  EXPECT_EQ(s.FormByName("F", 0, false)->FileName, "");

  // A write that fails half-way (the file size limit stands for a full disk).
  std::string dir = FreshFolder("save-fails");
  ASSERT_TRUE(WriteFileSafely(dir + "f.xml", "old content"));
  // 2000 lines of 40-byte values are far beyond the 4096-byte file size limit set below.
  for (int l = 1; l <= 2000; ++l) s.SetValue("F", "", 1, "T", l, 1, std::string(40, 'v'));
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing the
  // process.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  bool failed = false;
  try {
    s.SaveForm(dir + "f.xml", "F", "", "", false);
  } catch (const std::exception&) {
    failed = true;
  }
  // The old limit is restored before the checks, so a failed expectation cannot leave it in force.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_TRUE(failed);
  // The old file is replaced only after a complete write, so it is unchanged.
  EXPECT_EQ(Slurp(dir + "f.xml"), "old content");
  EXPECT_EQ(CountFiles(dir), 1);  // no temporary file left behind
}

}  // namespace
}  // namespace vexa
