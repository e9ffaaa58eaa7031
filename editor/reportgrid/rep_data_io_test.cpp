// Element handling of data files: the reader's events and the writer's
// groups, kept content and output.
#include <gtest/gtest.h>

#include "base/cp1251.h"
#include "base/stream.h"
#include "editor/reportgrid/rep_data_reader.h"
#include "editor/reportgrid/rep_data_writer.h"

namespace vexa {
namespace {

// Records what the reader asks of the grid, one event per line.
class RecordingSink : public IRepDataSink {
 public:
  // Each sink call appends one line, so a test compares the whole call sequence as one string.
  std::string log;
  void OpenForm(const std::string& id) override { log += "form " + id + "\n"; }
  void OpenCloneset(const std::string& name) override { log += "cloneset " + name + "\n"; }
  void OpenClone(int k) override { log += "clone " + std::to_string(k) + "\n"; }
  void OpenTable(const std::string& name) override { log += "table " + name + "\n"; }
  void SetParam(const std::string& name, const std::string& value) override {
    log += "param " + name + "=" + value + "\n";
  }
  void SetCell(int line, int column, const std::string& value) override {
    log += "cell " + std::to_string(line) + ":" + std::to_string(column) + "=" + value + "\n";
  }
  void CloseCloneset() override { log += "end cloneset\n"; }
  void DropClone() override { log += "drop\n"; }
  void Finish() override { log += "finish\n"; }
};

// Runs one document through a fresh reader; header, when given, receives Header() and Footer()
// joined by "|".
std::string Read(const std::string& xml, bool reverse = false, const std::string& filter = "",
                 std::string* header = nullptr) {
  RecordingSink sink;
  // An empty filter string parses to an unset filter, so no clone is dropped.
  TRepDataReader reader(sink, reverse, TCloneFilter::Parse(filter));
  ReadXmlString(xml, reader, XmlErrors::Throw);
  if (header) *header = reader.Header() + "|" + reader.Footer();
  return sink.log;
}

TEST(RepDataReader, RootClonesAndValues) {
  std::string header;
  std::string log = Read(
      "<root id=\"7\" period=\"31.03.2016\" version=\"2\" note=\"a&amp;b\">"
      "<form id=\"F1\"><table id=\"T\"><line id=\"1\"><col id=\"2\">a  b</col></line>"
      "<line id=\"x\"><col id=\"y\">v</col></line></table>"
      "<cloneset id=\"br\"><clone id=\"5\"><line id=\"params\"><col id=\"inn\">1</col></line>"
      "<table id=\"C\"><line id=\"1\"><col id=\"1\">p</col></line></table></clone>"
      "<clone id=\"6\"/><clone id=\"7\"><list id=\"L\"><item><col id=\"1\">ignored</col></item></list>"
      "</clone></cloneset></form></root>",
      false, "", &header);
  // The header keeps the root's attributes in file order, with "&" escaped again as "&amp;".
  EXPECT_EQ(header, "<root id=\"7\" period=\"31.03.2016\" version=\"2\" note=\"a&amp;b\">|</root>");
  // Trace: "head" gets the root's id, period and version as cells 0:1 to 0:3; "a  b" is normalised
  // to "a b"; line "x" and col "y" are not numbers and give 0:0; clone ids 5, 6 and 7 become 1, 2
  // and 3 by position.
  EXPECT_EQ(log,
            "form F1\ntable head\ncell 0:1=7\ncell 0:2=31.03.2016\ncell 0:3=2\n"
            "table T\ncell 1:2=a b\ncell 0:0=v\n"
            "cloneset br\nclone 1\nparam inn=1\ntable C\ncell 1:1=p\nclone 2\nclone 3\n"
            // a `list` is not the grid's: its item values go to the table open before
            "cell 1:1=ignored\n"
            "end cloneset\nfinish\n");
}

TEST(RepDataReader, NormalisationAndReverse) {
  EXPECT_EQ(NormaliseDataText("a   b"), "a  b");  // each replacement runs once
  // Of three CRs, the first pair becomes one CR and the third is left, giving two.
  EXPECT_EQ(NormaliseDataText("x\r\r\ry"), "x\r\ry");
  EXPECT_EQ(NormaliseDataText("p\n\nq"), "p\nq");
  EXPECT_EQ(NormaliseDataText("p\r\n\r\nq"), "p\r\nq");
  // The root's attributes are never reversed in the file: they arrive as they stand.
  std::string log = Read(
      "<form id=\"F\" period=\"31.03.2016\"><table id=\"T\"><line id=\"1\"><col id=\"1\">cba</col>"
      "</line></table></form>",
      true);
  // Here the form is the root. Its period is reversed before Value, which reverses it again, so it
  // arrives as written, while the cell text "cba" is reversed once to "abc".
  EXPECT_NE(log.find("cell 0:2=31.03.2016\n"), std::string::npos);
  EXPECT_NE(log.find("cell 1:1=abc\n"), std::string::npos);
}

TEST(RepDataReader, CloneFilterDropsOtherClones) {
  std::string xml =
      "<root><form id=\"F\"><cloneset id=\"org\">"
      "<clone><line id=\"params\"><col id=\"INN\">123</col></line></clone>"
      "<clone><line id=\"params\"><col id=\"inn\">456</col></line></clone>"
      "<clone><line id=\"params\"><col id=\"kpp\">1</col></line></clone>"
      "</cloneset></form></root>";
  // Clone 1 matches because names compare without case; clone 2 has the parameter with another
  // value and clone 3 lacks it, so both get a drop after their parameters.
  std::string log = Read(xml, false, "inn=123");
  EXPECT_EQ(log,
            "form F\ntable head\ncloneset org\nclone 1\nparam INN=123\n"
            "clone 2\nparam inn=456\ndrop\nclone 3\nparam kpp=1\ndrop\nend cloneset\nfinish\n");
  // Without a filter no clone is dropped.
  EXPECT_EQ(Read(xml).find("drop"), std::string::npos);
}

TEST(RepDataReader, MalformedFileStopsWithTheParserError) {
  RecordingSink sink;
  TRepDataReader reader(sink, false, {});
  // The second line is left unclosed before "</table>", so the parser throws; the cell read before
  // the error is already in the log.
  EXPECT_THROW(ReadXmlString("<form id=\"F\"><table id=\"T\"><line id=\"1\"><col id=\"1\">v</col>"
                             "</line><line></table>",
                             reader, XmlErrors::Throw),
               EXmlParseError);
  EXPECT_NE(sink.log.find("cell 1:1=v"), std::string::npos);
}

// Builds a group key from form, clone set, clone number and table, in that order.
TRepGroupKey Key(std::string form, std::string cs, int n, std::string table) {
  return {std::move(form), std::move(cs), n, std::move(table)};
}

TEST(RepDataWriter, GroupsAreWrittenInKeyOrderWithRenumberedClones) {
  TRepDataWriter w;
  // Cells are added out of order; the expected output shows forms and tables in name order and
  // lines in line order.
  w.AddCell(Key("f2", "", 0, "T"), 1, 1, "second form");
  w.AddCell(Key("F1", "", 0, "b"), 2, 3, "x<y");
  // A single-space value is still written.
  w.AddCell(Key("F1", "", 0, "b"), 1, 2, " ");
  w.AddCell(Key("F1", "", 0, "A"), 0, 1, "head");
  w.AddParam(Key("F1", "br", 5, "C"), "inn", "1");
  w.AddCell(Key("F1", "br", 5, "C"), 1, 1, "c5");
  // The second table of clone 5 also sets inn, yet the clone's params line appears once, with the
  // first value.
  w.AddParam(Key("F1", "br", 5, "D"), "inn", "not written twice");
  w.AddCell(Key("F1", "br", 5, "D"), 1, 1, "d5");
  // Clone numbers 5 and 9 are written as 1 and 2, by position.
  w.AddParam(Key("F1", "br", 9, "C"), "inn", "2");
  // A grid group with no cells writes no table.
  w.GridGroup(Key("F1", "", 0, "empty"));
  std::string out = Cp1251ToUtf8(w.Write("<root>", "</root>", "", false));
  // Lines end in "\n\r" and the output starts with a windows-1251 declaration, hence the
  // conversion back to UTF-8 before comparing.
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n\r<root>\n\r"
            "<form id=\"F1\">\n\r"
            "<table id=\"A\">\n\r<line id=\"0\"><col id=\"1\">head</col></line>\n\r</table>\n\r"
            "<table id=\"b\">\n\r<line id=\"1\"><col id=\"2\"> </col></line>\n\r"
            "<line id=\"2\"><col id=\"3\">x&lt;y</col></line>\n\r</table>\n\r"
            "<cloneset id=\"br\">\n\r<clone id=\"1\">\n\r"
            "<line id=\"params\">\n\r<col id=\"inn\">1</col></line>\n\r"
            "<table id=\"C\">\n\r<line id=\"1\"><col id=\"1\">c5</col></line>\n\r</table>\n\r"
            "<table id=\"D\">\n\r<line id=\"1\"><col id=\"1\">d5</col></line>\n\r</table>\n\r"
            "</clone>\n\r<clone id=\"2\">\n\r"
            "<line id=\"params\">\n\r<col id=\"inn\">2</col></line>\n\r</clone>\n\r</cloneset>\n\r"
            "</form>\n\r<form id=\"f2\">\n\r"
            "<table id=\"T\">\n\r<line id=\"1\"><col id=\"1\">second form</col></line>\n\r</table>\n\r"
            "</form>\n\r</root>\n\r");
  TRepDataWriter only;
  only.AddCell(Key("F1", "", 0, "T"), 1, 1, "1");
  only.AddCell(Key("F2", "", 0, "T"), 1, 1, "2");
  // The third argument limits output to one form, compared without regard to case: "f2" selects
  // "F2".
  std::string filtered = only.Write("<root>", "</root>", "f2", false);
  EXPECT_EQ(filtered.find("F1"), std::string::npos);
  EXPECT_NE(filtered.find("<form id=\"F2\">"), std::string::npos);
}

TEST(RepDataWriter, ReverseAndEncoding) {
  TRepDataWriter w;
  // With reverse on, parameter values and cell values are written reversed; parameter names are
  // not.
  w.AddParam(Key("F", "cs", 1, "T"), "имя", "Иван");
  w.AddCell(Key("F", "cs", 1, "T"), 1, 1, "абв€");
  std::string bytes = w.Write("<root a=\"1\">", "</root>", "", true);
  std::string out = Cp1251ToUtf8(bytes);
  EXPECT_NE(out.find("<col id=\"имя\">навИ</col>"), std::string::npos);
  EXPECT_NE(out.find("<col id=\"1\">€вба</col>"), std::string::npos);  // € is in the code page
  TRepDataWriter z;
  z.AddCell(Key("F", "", 0, "T"), 1, 1, "✓");
  // A character outside windows-1251 is written as a decimal character reference: U+2713 gives
  // 10003.
  EXPECT_NE(z.Write("", "", "", false).find("&#10003;"), std::string::npos);
}

TEST(RepDataWriter, ExistingContentTheGridDoesNotShowIsKept) {
  const char* existing =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><root><form id=\"F\">"
      "<table id=\"Shown\"><line id=\"1\"><col id=\"1\">old</col></line></table>"
      "<table id=\"Hidden\"><line id=\"1\"><col id=\"1\" x=\"&quot;\">keep me</col></line></table>"
      "<cloneset id=\"br\"><clone id=\"1\"><table id=\"Extra\"><line id=\"2\"><col id=\"1\">e1</col>"
      "</line></table></clone><clone id=\"2\"><table id=\"Extra\"><line id=\"2\"><col id=\"1\">e2</col>"
      "</line></table></clone></cloneset></form>"
      "<form id=\"Other\"><table id=\"T\"><line id=\"1\"><col id=\"1\">other form</col></line></table>"
      "</form></root>";
  TRepDataWriter w;
  w.GridGroup(Key("F", "", 0, "Shown"));  // shown by the grid, emptied by the user
  w.AddCell(Key("F", "br", 1, "Own"), 1, 1, "mine");
  TStringStream in(existing);
  // The grid owns group "Shown", so the file's "Shown" table is dropped, while "Hidden", the clone
  // set's "Extra" tables and form "Other" survive.
  w.KeepExisting(in, {}, false);
  std::string out = Cp1251ToUtf8(w.Write("<root>", "</root>", "", false));
  EXPECT_EQ(out.find("old"), std::string::npos);
  // Kept attributes are escaped again, so x="&quot;" comes out as it stood.
  EXPECT_NE(out.find("<table id=\"Hidden\">\n\r<line id=\"1\"><col id=\"1\" x=\"&quot;\">keep me</col>"
                     "</line>\n\r</table>\n\r"),
            std::string::npos);
  size_t e1 = out.find("e1"), e2 = out.find("e2"), mine = out.find("mine");
  ASSERT_NE(e1, std::string::npos);
  ASSERT_NE(e2, std::string::npos);
  // Clone 1 holds "Extra" of the file's clone 1 and the grid's "Own", in name order.
  EXPECT_LT(e1, mine);
  EXPECT_LT(mine, out.find("<clone id=\"2\">"));
  EXPECT_LT(out.find("<clone id=\"2\">"), e2);
  // A form the grid never touched is carried over whole.
  EXPECT_NE(out.find("other form"), std::string::npos);

  // Saving one form into a file that holds others: the grid's other forms
  // stay out, the file's other forms stay in.
  TRepDataWriter one;
  one.AddCell(Key("F", "", 0, "Shown"), 1, 1, "new");
  one.AddCell(Key("G", "", 0, "T"), 1, 1, "the grid's other form");
  TStringStream again(existing);
  one.KeepExisting(again, {}, false);
  // Writing only "F": "new" replaces "Shown", "Other" from the file stays, and the grid's own "G"
  // is left out.
  std::string saved = Cp1251ToUtf8(one.Write("<root>", "</root>", "F", false));
  EXPECT_NE(saved.find("new"), std::string::npos);
  EXPECT_NE(saved.find("other form"), std::string::npos);
  EXPECT_EQ(saved.find("the grid's other form"), std::string::npos);
}

// CRs inside values are written as references, by the grid's groups and in
// the tables kept from the existing file alike.
TEST(RepDataWriter, CarriageReturnsInValuesAreReferences) {
  TRepDataWriter w;
  w.AddParam(Key("F", "cs", 1, "T"), "p", "x\ry");
  w.AddCell(Key("F", "cs", 1, "T"), 1, 1, "a\r\nb");
  TStringStream in("<root><form id=\"F\"><table id=\"Kept\"><line id=\"1\"><col id=\"1\">k&#13;&#10;l</col>"
                   "</line></table></form></root>");
  w.KeepExisting(in, {}, false);
  std::string out = w.Write("<root>", "</root>", "", false);
  // A lone CR becomes "&#13;".
  EXPECT_NE(out.find("<col id=\"p\">x&#13;y</col>"), std::string::npos);
  // In CR LF only the CR becomes a reference; the LF stays literal.
  EXPECT_NE(out.find("<col id=\"1\">a&#13;\nb</col>"), std::string::npos);
  // The kept table's "&#13;&#10;" is read as CR LF and written the same way as the grid's own
  // values.
  EXPECT_NE(out.find("<col id=\"1\">k&#13;\nl</col>"), std::string::npos);
}

TEST(RepDataWriter, CloneFilterKeepsTheOtherClones) {
  const char* existing =
      "<root><form id=\"F\"><cloneset id=\"org\">"
      "<clone id=\"1\"><line id=\"params\"><col id=\"inn\">123</col></line>"
      "<table id=\"T\"><line id=\"1\"><col id=\"1\">old 123</col></line></table></clone>"
      "<clone id=\"2\"><line id=\"params\"><col id=\"inn\">456</col></line>"
      "<table id=\"T\"><line id=\"1\"><col id=\"1\">kept 456</col></line></table></clone>"
      "<clone id=\"3\"><line id=\"params\"><col id=\"inn\">789</col></line></clone>"
      "</cloneset></form></root>";
  TCloneFilter filter = TCloneFilter::Parse("inn=123");
  TRepDataWriter w;
  w.AddParam(Key("F", "org", 1, "T"), "inn", "123");
  w.AddCell(Key("F", "org", 1, "T"), 1, 1, "new 123");
  TStringStream in(existing);
  // With the filter set, KeepExisting leaves out the file's clone matching inn=123, whose content
  // the grid now supplies, and keeps clones 2 and 3 with their tables.
  w.KeepExisting(in, filter, false);
  std::string out = Cp1251ToUtf8(w.Write("<root>", "</root>", "", false));
  EXPECT_EQ(out.find("old 123"), std::string::npos);
  size_t mine = out.find("new 123"), kept = out.find("kept 456"), third = out.find(">789<");
  ASSERT_NE(kept, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  // The grid's clone comes first and the kept clones follow as 2 and 3.
  EXPECT_LT(mine, kept);
  EXPECT_LT(out.find("<clone id=\"2\">"), kept);
  EXPECT_LT(out.find("<clone id=\"3\">"), third);
  // Each clone keeps its own parameters.
  EXPECT_LT(out.find(">123<"), out.find("<clone id=\"2\">"));
  EXPECT_LT(out.find("<clone id=\"2\">"), out.find(">456<"));
}

}  // namespace
}  // namespace vexa
