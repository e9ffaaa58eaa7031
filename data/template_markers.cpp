// Reading the markers of a template ("fastgrid" XML). Only what transfer
// needs is read: the types of styles, the clone set, table and kind of rows,
// and the marker attributes of cells.

#include <cstdio>
#include <map>

#include "base/numbers.h"
#include "base/xml_reader.h"
#include "data/RepTransfer.h"
#include "data/data_streams.h"

namespace vexa {
namespace {

constexpr int kLineNoType = 15;
constexpr int kListRowType = 2;

struct TRefsRow {
  std::string cloneset;
  std::string table;
  bool list = false;
};

class TRefsParser : public IXmlEventHandler {
 public:
  TRefsParser(TRefsForm& form, const std::string& period) : form_(form), period_(ParsePeriod(period)) {}

  void StartElement(const std::string& name, const XmlAttributes& attrs) override {
    if (name == "cell") {
      Cell(attrs);
    } else if (name == "row") {
      TRefsRow& row = rows_[ParseIntDef(attrs.Get("id"), 0)];
      row.cloneset = attrs.Get("cloneset");
      row.table = attrs.Get("table");
      row.list = ParseIntDef(attrs.Get("type"), 0) == kListRowType;
    } else if (name == "style") {
      styleTypes_[ParseIntDef(attrs.Get("id"), 0)] = ParseIntDef(attrs.Get("type"), 0);
    }
  }
  void Text(const std::string&) override {}
  void EndElement(const std::string&) override {}

 private:
  void Cell(const XmlAttributes& attrs) {
    int lineId = ParseIntDef(attrs.Get("line_id"), 0);
    int colId = ParseIntDef(attrs.Get("col_id"), 0);
    const std::string& param = attrs.Get("param");
    if (lineId == 0 && colId == 0 && param.empty()) return;
    std::string lineMarker = ResolveMarker(attrs.Get("line_marker"), period_);
    std::string marker = ResolveMarker(attrs.Get("marker"), period_);
    auto style = styleTypes_.find(ParseIntDef(attrs.Get("style"), 0));
    bool lineNo = style != styleTypes_.end() && style->second == kLineNoType;
    auto row = rows_.find(ParseIntDef(attrs.Get("row"), 0));
    if (row == rows_.end() || (lineMarker.empty() && marker.empty() && !lineNo)) return;
    TRefsCloneSet* cs = form_.RefsCloneset(row->second.cloneset, true);
    if (!param.empty()) {
      cs->paramMarkers.Set(marker, param);
      return;
    }
    TTableMarkers* table = cs->Table(row->second.table, true);
    if (lineNo) table->lineNoCol = colId;
    if (row->second.list) {
      if (colId < 0 || colId > kMaxDataColumn) return;
      if (table->listMarkers.size() <= static_cast<size_t>(colId)) table->listMarkers.resize(static_cast<size_t>(colId) + 1);
      table->listMarkers[static_cast<size_t>(colId)] = marker;
      return;
    }
    TTableMarkers::TCellMarker cell;
    cell.less = !lineMarker.empty() && lineMarker[0] == '<';
    cell.key = LineKey(lineMarker, lineId) + "\t" + marker;
    cell.line = lineId;
    cell.col = colId;
    table->AddTableMarker(std::move(cell));
  }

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
  std::unique_ptr<TStream> input = OpenTemplateStream(filePlace, formFile);
  if (!input) return;
  TRefsParser parser(form, period);
  ReadXml(*input, parser, XmlErrors::Silent);
}

}  // namespace vexa
