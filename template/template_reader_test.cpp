/*
 * Checks TTemplateReader by having LoggingReader log each reported event and comparing the whole
 * log. The log shows which elements count in which section, how styles are numbered by position,
 * the defaults of cell attributes and where cell text is cut off. A second check covers the
 * decimals FloatDecimals gives each cell type.
 */
#include "template/template_reader.h"

#include <gtest/gtest.h>

#include "template/template_types.h"

namespace vexa {
namespace {

// Logs every event, one per line.
class LoggingReader : public TTemplateReader {
 public:
  // One line per event, in call order. Missing attributes print as nothing, so "root \n" means the
  // root had no id.
  std::string log;

 protected:
  void OnRoot(const XmlAttributes& a) override { log += "root " + a.Get("id") + "\n"; }
  void OnStyle(int n, const XmlAttributes& a) override { log += "style " + std::to_string(n) + " " + a.Get("type") + "\n"; }
  void OnCol(int id, const XmlAttributes&) override { log += "col " + std::to_string(id) + "\n"; }
  void OnRow(int id, const XmlAttributes& a) override { log += "row " + std::to_string(id) + " " + a.Get("table") + "\n"; }
  void OnCell(const TTemplateCell& c, const XmlAttributes&) override {
    log += "cell " + std::to_string(c.row) + ":" + std::to_string(c.col) + " s" + std::to_string(c.style) + " span " +
           std::to_string(c.colspan) + "x" + std::to_string(c.rowspan) + " level " + std::to_string(c.level) + "/" +
           (c.viewLevel ? *c.viewLevel : "-") + "\n";
  }
  void OnCellText(const std::string& t) override { log += "text " + t + "\n"; }
  void OnEndCells() override { log += "end cells\n"; }
  void AfterCellsStart(const std::string& name, const XmlAttributes&) override { log += "after <" + name + ">\n"; }
  void AfterCellsText(const std::string& t) override { log += "after text " + t + "\n"; }
  void AfterCellsEnd(const std::string& name) override { log += "after </" + name + ">\n"; }
};

// Runs a fresh reader over the whole string and returns its log.
std::string Events(const std::string& xml) {
  LoggingReader r;
  ReadXmlString(xml, r, XmlErrors::Throw);
  return r.log;
}

TEST(TemplateReader, ElementsCountOnlyInTheirPlace) {
  // Traced: the row before the root and the row directly in the root are dropped, and so is the
  // row inside cols. Row id "01" reads 1 and "x" reads 0. Rowspan "z" falls back to 1. The cell
  // holding a nested element logs no text event, and the row inside cells is ignored. After the
  // cells even a cell element, and the closing root and outer tags, go to the after hooks.
  EXPECT_EQ(Events("<x><row id=\"9\"/><fastgrid id=\"G\">"
                   "<row id=\"8\"/>"  // not inside rows
                   "<styles><style id=\"7\" type=\"4\"/><style id=\"1\" type=\"15\"/></styles>"
                   "<cols><col id=\"2\"/><row id=\"6\"/></cols>"
                   "<rows><row id=\"01\" table=\"T\"/><row id=\"x\"/></rows>"
                   "<cells><cell row=\"1\" col=\"2\" style=\"2\" colspan=\"3\" level=\"1\" view_level=\"2\">a"
                   "<b/>lost</cell><cell row=\"2\" col=\"1\" rowspan=\"z\"/><row id=\"5\"/></cells>"
                   "<zones><zone left=\"1\"/></zones><lists><list>L<cell row=\"3\"/></list></lists>"
                   "</fastgrid></x>"),
            "root G\n"
            "style 1 4\nstyle 2 15\n"  // numbered by position, whatever their ids say
            "col 2\n"
            "row 1 T\nrow 0 \n"
            "cell 1:2 s2 span 3x1 level 1/2\n"  // the text after <b/> is no longer the cell's
            "cell 2:1 s0 span 1x1 level 0/-\n"
            "end cells\n"
            "after <zones>\nafter <zone>\nafter </zone>\nafter </zones>\n"
            "after <lists>\nafter <list>\nafter <cell>\nafter </cell>\nafter </list>\nafter </lists>\n"
            "after </fastgrid>\nafter </x>\n");
}

TEST(TemplateReader, CellTextAndTypes) {
  // Plain cell text arrives between that cell's OnCell and the end of cells.
  EXPECT_EQ(Events("<fastgrid><cells><cell row=\"1\" col=\"1\">Итого</cell></cells></fastgrid>"),
            "root \ncell 1:1 s0 span 1x1 level 0/-\ntext Итого\nend cells\nafter </fastgrid>\n");
  // Pairs of a type and its expected decimals. Non-float types and 99, outside the enum, give 0.
  const int decimals[][2] = {{ctFloat1, 1}, {ctFloat2, 2}, {ctFloat3, 3}, {ctFloat4, 4},
                             {ctFloat6, 6}, {ctInteger, 0}, {ctLineNo, 0}, {99, 0}};
  for (const auto& [type, d] : decimals) EXPECT_EQ(FloatDecimals(type), d) << type;
}

}  // namespace
}  // namespace vexa
