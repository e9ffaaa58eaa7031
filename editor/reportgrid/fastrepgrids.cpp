/*
 * Specialises the grid model for reports. Style, row and range subclasses carry report attributes:
 * cell type and format, the form, cloneset, clone number and table grouping of rows, and the data
 * bindings of cells. A reader and writer handle the report-only template sections (default form,
 * value lists, part captions, dictionaries). The grid's factory methods make the base model create
 * the report subclasses, which the dynamic_casts here rely on; the casts are still checked for
 * null. The grid shows cells according to the work mode, and SaveData walks rows in order,
 * registering each row group with the data writer before adding its values.
 */
#include "editor/reportgrid/fastrepgrids.h"

#include <ctime>
#include <map>

#include "base/numbers.h"
#include "base/utf8.h"
#include "editor/model/fast_template.h"
#include "editor/model/template_tag.h"
#include "editor/reportgrid/rep_cell_types.h"
#include "editor/reportgrid/rep_data_files.h"
#include "editor/reportgrid/rep_data_writer.h"
#include "editor/reportgrid/rep_values.h"
#include "editor/resolvePeriod.h"

namespace vexa {
namespace {

// A missing attribute yields `fallback`; a present one is parsed by ParseIntDef with `fallback` as
// its default.
int IntAttr(const XmlAttributes& attrs, std::string_view name, int fallback) {
  return attrs.Has(name) ? ParseIntDef(attrs.Get(name), fallback) : fallback;
}

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  // Day, month and four-digit year separated by dots; tm_mon counts from 0 and tm_year from 1900,
  // hence the offsets.
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

// The separator goes only between lines, with none at the end; an empty vector gives an empty
// string.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view lb) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += lb;
    out += lines[i];
  }
  return out;
}

}  // namespace

// ------------------------------------------------------------------ style

std::unique_ptr<TFastStyle> TFastRepStyle::Clone() const {
  // Built with the same pixels per inch, then Assign copies the base fields and the report fields.
  auto copy = std::make_unique<TFastRepStyle>(font.ppi);
  copy->Assign(*this);
  return copy;
}

bool TFastRepStyle::Equals(const TFastStyle& other) const {
  auto* o = dynamic_cast<const TFastRepStyle*>(&other);
  // A plain TFastStyle never equals a report style, even when all base fields match.
  return o && TFastStyle::Equals(other) && type == o->type && format == o->format && autosize == o->autosize;
}

void TFastRepStyle::Assign(const TFastStyle& other) {
  TFastStyle::Assign(other);
  // Assigning from a plain style copies the base fields and leaves type, format and autosize as
  // they were.
  if (auto* o = dynamic_cast<const TFastRepStyle*>(&other)) {
    type = o->type;
    format = o->format;
    autosize = o->autosize;
  }
}

// Only the fields that differ between `before` and `after` are copied. An edit that changed only
// the format therefore keeps each target's own type. Nothing report-specific is applied unless
// both are report styles.
void TFastRepStyle::ApplyChanges(const TFastStyle& before, const TFastStyle& after) {
  TFastStyle::ApplyChanges(before, after);
  auto* b = dynamic_cast<const TFastRepStyle*>(&before);
  auto* a = dynamic_cast<const TFastRepStyle*>(&after);
  if (!a || !b) return;
  if (a->type != b->type) type = a->type;
  if (a->format != b->format) format = a->format;
  if (a->autosize != b->autosize) autosize = a->autosize;
}

void TFastRepStyle::WriteAttributes(TTemplateTag& tag, const TFastStyle& fresh) const {
  TFastStyle::WriteAttributes(tag, fresh);
  if (type != 0) tag.Attr("type", type);
  // A format equal to the type's default is omitted; reading it back leaves the format empty, and
  // EffectiveFormat gives the same result.
  if (!format.empty() && format != DefaultCellFormat(type)) tag.Attr("format", format);
  if (autosize) tag.Attr("autosize", 1);
}

void TFastRepStyle::ReadAttributes(const XmlAttributes& attrs) {
  TFastStyle::ReadAttributes(attrs);
  type = IntAttr(attrs, "type", type);
  if (attrs.Has("format")) format = attrs.Get("format");
  // Reading only turns autosize on; an absent attribute or 0 leaves the current value.
  if (IntAttr(attrs, "autosize", 0) == 1) autosize = true;
}

std::string TFastRepStyle::EffectiveFormat() const { return format.empty() ? DefaultCellFormat(type) : format; }

// ------------------------------------------------------------------ row

void TFastRepRow::CopyAttributesFrom(const TFastRow& source, bool withPageBreak) {
  TFastRow::CopyAttributesFrom(source, withPageBreak);
  // The report fields are copied only from a report row; a plain source leaves them unchanged.
  if (auto* s = dynamic_cast<const TFastRepRow*>(&source)) CopyReportFields(*s);
}

void TFastRepRow::CopyReportFields(const TFastRepRow& s) {
  form = s.form;
  cloneset = s.cloneset;
  table = s.table;
  type = s.type;
  clone_no = s.clone_no;
  line_no = s.line_no;
  sortby = s.sortby;
  groupby = s.groupby;
  sumcols = s.sumcols;
  hat = s.hat;
}

void TFastRepRow::WriteAttributes(TTemplateTag& tag) const {
  TFastRow::WriteAttributes(tag);
  if (!form.empty()) tag.Attr("form", form);
  if (!cloneset.empty()) tag.Attr("cloneset", cloneset);
  if (!table.empty()) tag.Attr("table", table);
  if (type != 0) tag.Attr("type", type);
  // line_no and clone_no are written only above 1, which matches the default of 1 that
  // ReadAttributes applies.
  if (line_no > 1) tag.Attr("line_no", line_no);
  if (clone_no > 1) tag.Attr("clone_no", clone_no);
  if (!sortby.empty()) tag.Attr("sortby", sortby);
  if (!groupby.empty()) tag.Attr("groupby", groupby);
  if (!sumcols.empty()) tag.Attr("sumcols", sumcols);
  if (hat) tag.Attr("hat", 1);
}

void TFastRepRow::ReadAttributes(const XmlAttributes& attrs, bool reportAttributes) {
  TFastRow::ReadAttributes(attrs, reportAttributes);
  // Without report attributes, the report fields keep their prior values.
  if (!reportAttributes) return;
  form = attrs.Get("form");
  cloneset = attrs.Get("cloneset");
  table = attrs.Get("table");
  type = IntAttr(attrs, "type", 0);
  // clone_no counts only in a cloneset and line_no only on list lines; both are raised to at least
  // 1, so "0" or "-3" read as 1.
  clone_no = cloneset.empty() ? 1 : std::max(1, IntAttr(attrs, "clone_no", 1));
  line_no = type == rtListLine ? std::max(1, IntAttr(attrs, "line_no", 1)) : 1;
  sortby = attrs.Get("sortby");
  groupby = attrs.Get("groupby");
  sumcols = attrs.Get("sumcols");
  hat = IntAttr(attrs, "hat", 0) != 0;
}

bool TFastRepRow::BelongsToTemplate() const {
  // Only first copies belong to the template. A list line numbered above 1, or in a cloneset with
  // clone above 1, is excluded, and so is any clone above 1 of a clone-parameter or cloneset row.
  // For example, a list line with line_no 3 returns false.
  if (type == rtListLine && (line_no > 1 || (!cloneset.empty() && clone_no > 1))) return false;
  if (clone_no > 1 && (type == rtCloneParams || !cloneset.empty())) return false;
  return true;
}

// ------------------------------------------------------------------ range

const TFastRepStyle* TFastRepRange::RepStyle() const { return dynamic_cast<const TFastRepStyle*>(&Style()); }

int TFastRepRange::CellType() const {
  const TFastRepStyle* s = RepStyle();
  // A range whose style is not a report style has type 0.
  return s ? s->type : 0;
}

bool TFastRepRange::IsValueCell() const { return IsValueType(CellType()); }
bool TFastRepRange::IsBound() const { return IsBoundType(CellType()); }

bool TFastRepRange::TakesPartInSaving() const {
  // A cell saves when it is not excluded and is either a value cell or has '@' in its marker.
  return !donotsave && (IsValueCell() || marker.find('@') != std::string::npos);
}

void TFastRepRange::WriteReportAttributes(TTemplateTag& tag) const {
  if (line_id != 0) tag.Attr("line_id", line_id);
  if (col_id != 0) tag.Attr("col_id", col_id);
  const std::pair<const char*, const std::string*> texts[] = {
      {"param", &param},         {"list", &list},
      {"commands", &commands},   {"marker", &marker},
      {"line_marker", &line_marker}, {"formula", &formula},
      {"condition_prefix", &condition_prefix}, {"svod_marker", &svod_marker}};
  for (const auto& [name, value] : texts)
    if (!value->empty()) tag.Attr(name, *value);
  // "@" is the dict_map default, which ReadReportAttributes restores when the attribute is absent;
  // only other values are written.
  if (dict_map != "@") tag.Attr("dict_map", dict_map);
  if (donotsave) tag.Attr("donotsave", 1);
  if (required) tag.Attr("required", 1);
  if (text_up_limit != 0) tag.Attr("text_up_limit", text_up_limit);
  if (text_down_limit != 0) tag.Attr("text_down_limit", text_down_limit);
  // stored_ is optional, so an empty stored value is still written and stays distinct from no
  // stored value when read back.
  if (stored_) tag.Attr("stored", *stored_);
  if (invalid) tag.Attr("invalid", 1);
}

void TFastRepRange::ReadReportAttributes(const XmlAttributes& a) {
  line_id = IntAttr(a, "line_id", 0);
  col_id = IntAttr(a, "col_id", 0);
  param = a.Get("param");
  list = a.Get("list");
  dict_map = a.Has("dict_map") ? a.Get("dict_map") : "@";
  commands = a.Get("commands");
  marker = a.Get("marker");
  line_marker = a.Get("line_marker");
  donotsave = IntAttr(a, "donotsave", 0) != 0;
  formula = a.Get("formula");
  condition_prefix = a.Get("condition_prefix");
  svod_marker = a.Get("svod_marker");
  required = IntAttr(a, "required", 0) != 0;
  text_up_limit = IntAttr(a, "text_up_limit", 0);
  text_down_limit = IntAttr(a, "text_down_limit", 0);
  if (a.Has("stored")) stored_ = a.Get("stored"); else stored_.reset();
  invalid = IntAttr(a, "invalid", 0) != 0;
}

bool TFastRepRange::HasReportAttributes() const {
  return line_id || col_id || !param.empty() || !list.empty() || dict_map != "@" || !commands.empty() ||
         !marker.empty() || !line_marker.empty() || donotsave || !formula.empty() ||
         !condition_prefix.empty() || !svod_marker.empty() || required || text_up_limit || text_down_limit ||
         stored_ || invalid;
}

std::string TFastRepRange::TemplateText(bool snapshot) const {
  if (snapshot) return text;
  int t = CellType();
  // Outside a snapshot, only static, date, list and button cells keep their text in the template;
  // other types write none.
  return t == ctStatic || t == ctDate || t == ctList || t == ctButton ? text : std::string();
}

TFastRepRange* RepRangeAt(const TFastGrid& grid, int col, int row) {
  // Null when no range is there or it is not a report range.
  return dynamic_cast<TFastRepRange*>(grid.RangeAt(col, row, true));
}

// ------------------------------------------------------------------ template elements

class TRepTemplateReader : public TFastTemplateReader {
 public:
  TRepTemplateReader(TFastRepGrid& grid, TGridCell target, unsigned options)
      : TFastTemplateReader(grid, target, options), rep_(grid) {}

 protected:
  // section_ records whether the reader is inside lists or part_names, so that item text goes to
  // the right list; element_ records the last element started, so that text is given to it. Each
  // list element becomes a "[id]" header line followed by its items, the form WriteTemplateExtras
  // parses back.
  void AfterCellsStart(const std::string& name, const XmlAttributes& attrs) override {
    TFastTemplateReader::AfterCellsStart(name, attrs);
    if (name == "lists") {
      // Each section clears its target when it opens, so the file replaces what the grid held
      // instead of adding to it.
      rep_.Lists.Lines.clear();
      section_ = name;
    } else if (name == "part_names") {
      rep_.part_names_.clear();
      section_ = name;
    } else if (name == "dicts") {
      rep_.Dictionaries.clear();
    } else if (name == "list" && section_ == "lists") {
      rep_.Lists.Lines.push_back("[" + attrs.Get("id") + "]");
    } else if (name == "dict") {
      rep_.Dictionaries.push_back({attrs.Get("name"), attrs.Get("filename"), attrs.Get("key1ref"),
                                   attrs.Get("key2ref"), attrs.Get("key3ref")});
    }
    element_ = name;
  }
  void AfterCellsText(const std::string& text) override {
    if (element_ == "default_form") {
      rep_.DefaultFormId = Trim(text);
    } else if (element_ == "item" && section_ == "lists") {
      if (!text.empty()) rep_.Lists.Lines.push_back(text);
    } else if (element_ == "item" && section_ == "part_names") {
      if (!text.empty()) rep_.part_names_.push_back(text);
    }
  }
  void AfterCellsEnd(const std::string& name) override {
    // element_ is cleared after every end tag, so text after a closing tag is attached to nothing.
    if (name == "lists" || name == "part_names") section_.clear();
    element_.clear();
  }

 private:
  TFastRepGrid& rep_;
  std::string section_, element_;
};

void TFastRepGrid::WriteTemplateExtras(std::string& out) const {
  std::string form = DefaultForm();
  // default_form is written only when it is not blank; lists and dicts elements are always
  // written, even when empty.
  if (!TrimView(DefaultFormId).empty()) TTemplateTag(out, "default_form").CloseWithText(DefaultFormId);
  TTemplateTag(out, "lists").Open();
  bool inList = false;
  for (const std::string& line : Lists.Lines) {
    // A "[id]" line opens a list and closes the previous one. Item lines before the first header,
    // and empty lines, are dropped. For example, "[a]", "x", "", "[b]", "y" gives list a with x
    // and list b with y.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      if (inList) out += "</list>\r\n";
      TTemplateTag tag(out, "list");
      tag.Attr("id", std::string_view(line).substr(1, line.size() - 2));
      tag.Open();
      inList = true;
    } else if (inList && !line.empty()) {
      TTemplateTag(out, "item").CloseWithText(line);
    }
  }
  if (inList) out += "</list>\r\n";
  out += "</lists>\r\n";

  // Captions are written only where they differ from their defaults.
  std::vector<std::string> captions;
  // A caption is dropped when it equals the default that PartNames would add: the form caption
  // built from the default form, or the section caption built from the table name. A line with no
  // '=' has an empty value and is kept.
  std::string formDefault = "Форма №" + form;
  for (const std::string& line : part_names_) {
    size_t eq = line.find('=');
    std::string name = line.substr(0, eq), value = eq == std::string::npos ? "" : line.substr(eq + 1);
    std::string fallback = SameText(name, "form") ? formDefault : "Раздел " + name;
    if (value != fallback) captions.push_back(line);
  }
  // The part_names element is left out entirely when no caption differs.
  if (!captions.empty()) {
    TTemplateTag(out, "part_names").Open();
    for (const std::string& c : captions) TTemplateTag(out, "item").CloseWithText(c);
    out += "</part_names>\r\n";
  }
  TTemplateTag(out, "dicts").Open();
  for (const TDictionaryEntry& d : Dictionaries) {
    TTemplateTag tag(out, "dict");
    const std::pair<const char*, const std::string*> attrs[] = {{"name", &d.name},
                                                                {"filename", &d.filename},
                                                                {"key1ref", &d.key1ref},
                                                                {"key2ref", &d.key2ref},
                                                                {"key3ref", &d.key3ref}};
    // Empty dictionary attributes are omitted.
    for (const auto& [n, v] : attrs)
      if (!v->empty()) tag.Attr(n, *v);
    tag.Close();
  }
  out += "</dicts>\r\n";
}

// ------------------------------------------------------------------ grid

TFastRepGrid::TFastRepGrid(const IScreenMetrics* screen) : TFastGrid(screen), DefaultPeriod(Today()) {
  // DefaultPeriod starts as today's local date; Clear then resets the model.
  Clear();
}

std::unique_ptr<TFastGrid> TFastRepGrid::Clone() const {
  // The base grid is copied through CopyGridFrom, and then each report field one by one, so a new
  // field needs a line here too; the header and footer callbacks are not copied.
  CheckCloneClass(typeid(TFastRepGrid));
  auto copy = std::make_unique<TFastRepGrid>();
  copy->CopyGridFrom(*this);
  copy->ReadOnly = ReadOnly;
  copy->XMLHeaders = XMLHeaders;
  copy->XMLFooters = XMLFooters;
  copy->Lists.Lines = Lists.Lines;
  copy->Dictionaries = Dictionaries;
  copy->DefaultPeriod = DefaultPeriod;
  copy->DefaultFormId = DefaultFormId;
  copy->Conditions = Conditions;
  copy->RefHints = RefHints;
  copy->FormulaHints = FormulaHints;
  copy->MarkFormulas = MarkFormulas;
  copy->Background = Background;
  copy->part_names_ = part_names_;
  copy->work_mode_ = work_mode_;
  copy->clone_filter_ = clone_filter_;
  return copy;
}

std::unique_ptr<TFastRow> TFastRepGrid::NewRow() const { return std::make_unique<TFastRepRow>(); }
std::unique_ptr<TFastRange> TFastRepGrid::NewRange(const TGridRect& rect) const {
  return std::make_unique<TFastRepRange>(rect);
}
std::unique_ptr<TFastStyle> TFastRepGrid::NewStyle() const {
  return std::make_unique<TFastRepStyle>(PixelsPerInch());
}
std::unique_ptr<TFastTemplateReader> TFastRepGrid::NewTemplateReader(TGridCell target, unsigned options) {
  return std::make_unique<TRepTemplateReader>(*this, target, options);
}

void TFastRepGrid::ClearReport() {
  // Report sections are also cleared; DefaultPeriod, work mode, hints and Background are kept.
  Clear();
  Conditions.Clear();
  XMLHeaders.clear();
  XMLFooters.clear();
  Lists.Lines.clear();
  part_names_.clear();
  Dictionaries.clear();
  DefaultFormId.clear();
}

void TFastRepGrid::SetWorkMode(TWorkMode mode) {
  if (mode == work_mode_) return;
  work_mode_ = mode;
  // Entering work mode raises any line or clone number below 1 to 1; other modes leave rows
  // untouched.
  if (mode != wmWork) return;
  for (int r = 1; r <= MaxRow(); ++r) {
    TFastRepRow& row = RepRow(r);
    if (row.type == rtListLine && row.line_no < 1) row.line_no = 1;
    if (!row.cloneset.empty() && row.clone_no < 1) row.clone_no = 1;
  }
}

std::string TFastRepGrid::DefaultForm() const {
  // A non-blank explicit id wins and is returned untrimmed. Otherwise the most frequent non-empty
  // row form is used, and because the test is strict `>` a tie goes to the form seen first: rows
  // A, B, B, A give A. The result is empty when no row has a form.
  if (!TrimView(DefaultFormId).empty()) return DefaultFormId;
  std::vector<std::pair<std::string, int>> counts;  // first occurrence order
  for (int r = 1; r <= MaxRow(); ++r) {
    const std::string& f = RepRow(r).form;
    if (f.empty()) continue;
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == f; });
    if (it == counts.end())
      counts.emplace_back(f, 1);
    else
      ++it->second;
  }
  std::string best;
  int bestCount = 0;
  for (const auto& [f, n] : counts)
    if (n > bestCount) best = f, bestCount = n;
  return best;
}

std::vector<std::string> TFastRepGrid::PartNames() const {
  std::vector<std::string> out = part_names_;
  // Names compare case-insensitively on the part before '='; the stored lines come first, then a
  // default for the form and for each table of the default form's rows that is still unnamed.
  auto has = [&](const std::string& name) {
    for (const std::string& l : out)
      if (SameText(std::string_view(l).substr(0, l.find('=')), name)) return true;
    return false;
  };
  const std::string form = DefaultForm();
  if (!has("form")) out.push_back("form=Форма №" + form);
  for (int r = 1; r <= MaxRow(); ++r) {
    const TFastRepRow& row = RepRow(r);
    if (row.form == form && !row.table.empty() && !has(row.table))
      out.push_back(row.table + "=Раздел " + row.table);
  }
  return out;
}

void TFastRepGrid::FormFileNames(const std::string& prefix, const std::string& suffix,
                                 std::vector<std::string>& list) const {
  const std::string form = DefaultForm();
  std::vector<std::string> seen;
  // Other forms appear once each in row order, and the default form comes last; the names are
  // appended to `list` without clearing it.
  for (int r = 1; r <= MaxRow(); ++r) {
    const std::string& f = RepRow(r).form;
    if (f.empty() || f == form || std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
    seen.push_back(f);
    list.push_back(prefix + f + suffix);
  }
  list.push_back(prefix + form + suffix);
}

int TFastRepGrid::CellLine(const TFastRepRange& cell) const {
  const TFastRepRow& row = RepRow(cell.rect.top);
  // A list line takes its number from the row; other rows use the cell's line_id.
  return row.type == rtListLine ? row.line_no : cell.line_id;
}

std::string TFastRepGrid::StoredValue(const TFastRepRange& cell) const {
  // A line-number cell yields its computed line rather than a stored value.
  if (cell.CellType() == ctLineNo) return std::to_string(CellLine(cell));
  return StoredCellValue(cell.CellType(), cell.Stored());
}

bool TFastRepGrid::HasData(bool ignoreParameters) const {
  bool found = false;
  ForEachRange([&](TFastRange& r) {
    auto* c = dynamic_cast<TFastRepRange*>(&r);
    // With ignoreParameters, cells bound to a parameter do not count as data.
    if (c && c->IsValueCell() && !c->Stored().empty() && !(ignoreParameters && !c->param.empty()))
      found = true;
  });
  return found;
}

std::string TFastRepGrid::DisplayText(const TFastRepRange& cell) const {
  const int type = cell.CellType();
  const TFastRepStyle* style = cell.RepStyle();
  const std::string format = style ? style->EffectiveFormat() : std::string();
  const TFastRepRow& row = RepRow(cell.rect.top);
  // Every mode except wmWork shows template metadata instead of formatted values.
  switch (work_mode_) {
    case wmDesign:
      return DesignPlaceholder({type, cell.text, format, cell.list, style && style->wordwrap,
                                cell.text_up_limit, cell.text_down_limit});
    case wmReferences: {
      // References show static text, except in heading cells that have a column id.
      // Clone-parameter rows show the parameter in braces; other cells show "[line:col" plus the
      // type name, for example "[2:5, name]".
      if (type == ctStatic && !(row.type == rtHeading && cell.col_id != 0)) return cell.text;
      if (row.type == rtCloneParams) return "{" + cell.param + "}";
      std::string s = "[" + std::to_string(CellLine(cell)) + ":" + std::to_string(cell.col_id);
      std::string name = CellTypeName(type);
      if (!name.empty()) s += ", " + name;
      return s + "]";
    }
    case wmPeriods:
      if (cell.line_marker.empty()) return cell.marker;
      return cell.line_marker + ":" + cell.marker;
    case wmSvods: return cell.svod_marker;
    case wmWork: break;
  }
  if (type == ctStatic) {
    // An '@' in static text resolves period references against DefaultPeriod.
    return cell.text.find('@') != std::string::npos ? ResolvePeriodText(DefaultPeriod, cell.text) : cell.text;
  }
  if (type == ctLineNo) {
    bool rowHasValue = false;
    for (TFastRange* r : row.ranges) {
      auto* c = dynamic_cast<TFastRepRange*>(r);
      if (c && c->IsValueCell() && !c->Stored().empty()) rowHasValue = true;
    }
    // The number is shown only when some value cell of the row has a stored value; otherwise "-".
    return rowHasValue ? std::to_string(CellLine(cell)) : "-";
  }
  // A cell marked invalid shows its raw text, with no formatting.
  if (cell.invalid) return cell.text;
  switch (type) {
    case ctInteger:
    case ctFloat1:
    case ctFloat2:
    case ctFloat4:
    case ctFloat6:
    case ctFloat3: return FormatNumberCell(format, cell.text);
    case ctDate:
    case ctLabelDate: return FormatDateCell(format, cell.text);
    case ctLabel: return FormatLabel(format, cell.text);
    case ctLabelInteger: return FormatPicture(CellNumber(cell.text).value_or(0.0), format);
    case ctLabelList: return cell.text;
    // With an empty format or "-", the raw text is chunked; otherwise the stored value is.
    default: return FormatChunked(format, format.empty() || format == "-" ? cell.text : cell.Stored());
  }
}

bool TFastRepGrid::RowHasValue(int row) const {
  for (TFastRange* r : RangesAnchoredIn(row, row)) {
    auto* c = dynamic_cast<TFastRepRange*>(r);
    if (c && c->IsValueCell() && !c->Stored().empty()) return true;
  }
  return false;
}

bool TFastRepGrid::IsRowShown(int row) const {
  // Outside work mode, or for an out-of-range row, the base rule applies; in work mode the row's
  // visibility expression is tested against Conditions and whether the row has a value.
  if (work_mode_ != wmWork || row < 1 || row > MaxRow()) return TFastGrid::IsRowShown(row);
  return RowConditionsHold(Row(row).visible, Conditions, RowHasValue(row));
}

bool TFastRepGrid::IsRowPrinted(int row) const {
  // A print flag of 2 prints the row only when it is shown and holds a value.
  if (row >= 1 && row <= MaxRow() && Row(row).print == 2) return IsRowShown(row) && RowHasValue(row);
  return TFastGrid::IsRowPrinted(row);
}

bool TFastRepGrid::IsRepeatedHeaderRow(int row) const {
  return row >= 1 && row <= MaxRow() && RepRow(row).type == rtHeading;
}

bool TFastRepGrid::EndsSection(int row) const {
  if (row < 1 || row > MaxRow()) return false;
  // From version 2, sections end only at explicit section-end rows. Before that, a section ends at
  // the last row or where the form, cloneset, clone or table changes. Consecutive list lines of
  // one clone continue the section even when their tables differ.
  if (Version() >= 2) return RepRow(row).type == rtSectionEnd;
  if (row == MaxRow()) return true;
  const TFastRepRow& a = RepRow(row);
  const TFastRepRow& b = RepRow(row + 1);
  bool sameClone = a.form == b.form && SameText(a.cloneset, b.cloneset) && a.clone_no == b.clone_no;
  if (sameClone && a.type == rtListLine && b.type == rtListLine) return false;
  return !(sameClone && SameText(a.table, b.table));
}

std::string TFastRepGrid::SaveData(TStream* existing, const std::string& formFilter, bool reverse) {
  TRepDataWriter writer;
  for (int r = 1; r <= MaxRow(); ++r) {
    const TFastRepRow& row = RepRow(r);
    std::vector<TFastRepRange*> cells;
    bool takesPart = false;
    for (TFastRange* range : RangesAnchoredIn(r, r)) {
      auto* c = dynamic_cast<TFastRepRange*>(range);
      if (!c) continue;
      cells.push_back(c);
      if (c->TakesPartInSaving()) takesPart = true;
    }
    // A row with no saving cell is skipped before its group is registered.
    if (!takesPart) continue;
    // The first line of a list with no value is not written, but its group
    // is registered, so that an emptied list replaces what the existing
    // file held for it.
    TRepGroupKey key{row.form, row.cloneset, row.cloneset.empty() ? 0 : row.clone_no, row.table};
    writer.GridGroup(key);
    if (row.type == rtListLine && row.line_no == 1 &&
        std::none_of(cells.begin(), cells.end(), [](TFastRepRange* c) { return c->IsValueCell() && !c->Stored().empty(); }))
      continue;
    for (TFastRepRange* c : cells) {
      // Unbound and excluded cells are skipped, and so are empty values.
      if (!c->IsBound() || c->donotsave) continue;
      std::string value = StoredValue(*c);
      if (value.empty()) continue;
      // Clone-parameter rows write named parameters, and their cells without a parameter are
      // dropped; other rows write values by line and column id.
      if (row.type == rtCloneParams) {
        if (!c->param.empty()) writer.AddParam(key, c->param, value);
      } else {
        writer.AddCell(key, CellLine(*c), c->col_id, value);
      }
    }
  }
  // What the existing file holds is merged in under clone_filter_ and the reverse flag.
  if (existing) writer.KeepExisting(*existing, clone_filter_, reverse);
  std::string header = JoinLines(XMLHeaders, kDataLineBreak);
  std::string footer = JoinLines(XMLFooters, kDataLineBreak);
  // The callbacks may rewrite the header and footer joined from XMLHeaders and XMLFooters.
  if (OnGetXMLHeader) OnGetXMLHeader(*this, header);
  if (OnGetXMLFooter) OnGetXMLFooter(*this, footer);
  return writer.Write(header, footer, formFilter, reverse);
}

void TFastRepGrid::SaveDataFile(const std::string& path, bool reverse, const std::string& formFilter) {
  // SaveRepDataFile calls back with the stream of the existing file; SaveData builds the text from
  // it.
  SaveRepDataFile(path, [&](TStream* existing) { return SaveData(existing, formFilter, reverse); });
}

}  // namespace vexa
