// Reading the markers of a template ("fastgrid" XML) over the shared
// template reader. Only what transfer needs is kept: the types of styles, the
// clone set, table and kind of rows, and the marker attributes of cells.

#include <cstdio>
#include <map>

#include "base/numbers.h"
#include "data/RepTransfer.h"
#include "data/data_streams.h"
#include "template/template_reader.h"
#include "template/template_types.h"

namespace vexa {
namespace {

// What a template row gives its cells: the cloneset and table they belong to, and whether the
// row's type is rtListLine, which makes its cells fill the table's list markers by column instead
// of adding cell markers.
struct TRefsRow {
  std::string cloneset;
  std::string table;
  bool list = false;
};

// Styles and rows are recorded as their callbacks arrive, and cells look both up. A cell is
// dropped when its row was not read before it, and a style that was not read counts as not being a
// line-number style.
class TRefsParser : public TTemplateReader {
 public:
  TRefsParser(TRefsForm& form, const std::string& period) : form_(form), period_(ParsePeriod(period)) {}

 protected:
  void OnStyle(int number, const XmlAttributes& attrs) override {
    styleTypes_[number] = ParseIntDef(attrs.Get("type"), 0);
  }
  void OnRow(int id, const XmlAttributes& attrs) override {
    TRefsRow& row = rows_[id];
    row.cloneset = attrs.Get("cloneset");
    row.table = attrs.Get("table");
    row.list = ParseIntDef(attrs.Get("type"), 0) == rtListLine;
  }
  void OnCell(const TTemplateCell& cell, const XmlAttributes& attrs) override {
    int lineId = ParseIntDef(attrs.Get("line_id"), 0);
    int colId = ParseIntDef(attrs.Get("col_id"), 0);
    const std::string& param = attrs.Get("param");
    // A zero or unreadable line_id and col_id with no param means the cell carries no marker.
    if (lineId == 0 && colId == 0 && param.empty()) return;
    std::string lineMarker = ResolveMarker(attrs.Get("line_marker"), period_);
    std::string marker = ResolveMarker(attrs.Get("marker"), period_);
    auto style = styleTypes_.find(cell.style);
    bool lineNo = style != styleTypes_.end() && style->second == ctLineNo;
    auto row = rows_.find(cell.row);
    // Param cells also need a known row, since their cloneset comes from it.
    if (row == rows_.end() || (lineMarker.empty() && marker.empty() && !lineNo)) return;
    TRefsCloneSet* cs = form_.RefsCloneset(row->second.cloneset, true);
    if (!param.empty()) {
      cs->paramMarkers.Set(marker, param);
      return;
    }
    TTableMarkers* table = cs->Table(row->second.table, true);
    if (lineNo) table->lineNoCol = colId;
    if (row->second.list) {
      // Columns outside 0..kMaxDataColumn are ignored. The vector grows to reach the column, so
      // gaps hold empty markers, and a later cell in the same column overwrites the earlier one.
      if (colId < 0 || colId > kMaxDataColumn) return;
      if (table->listMarkers.size() <= static_cast<size_t>(colId)) table->listMarkers.resize(static_cast<size_t>(colId) + 1);
      table->listMarkers[static_cast<size_t>(colId)] = marker;
      return;
    }
    TTableMarkers::TCellMarker code;
    code.less = !lineMarker.empty() && lineMarker[0] == '<';
    code.key = LineKey(lineMarker, lineId) + "\t" + marker;
    code.line = lineId;
    code.col = colId;
    table->AddTableMarker(std::move(code));
  }

 private:
  // The resolved line marker without its leading "@" or "<", or the line
  // number as four upper-case hexadecimal digits.
  static std::string LineKey(const std::string& lineMarker, int lineId) {
    if (lineMarker.empty()) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(lineId));
      return buf;
    }
    if (lineMarker[0] == '@' || lineMarker[0] == '<') return lineMarker.substr(1);
    return lineMarker;
  }

  TRefsForm& form_;
  TPeriodDate period_;
  std::map<int, TRefsRow> rows_;
  std::map<int, int> styleTypes_;
};

}  // namespace

void ReadTemplateMarkers(TRefsForm& form, const std::string& formFile, const std::string& filePlace,
                         const std::string& period) {
  // A template that cannot be opened leaves the form unchanged, and XML errors are not reported.
  std::unique_ptr<TStream> input = OpenTemplateStream(filePlace, formFile);
  if (!input) return;
  TRefsParser parser(form, period);
  ReadXml(*input, parser, XmlErrors::Silent);
}

}  // namespace vexa
