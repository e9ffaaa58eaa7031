/*
 * Loads the formulas written into form templates into the formula engine, keeping each formula's
 * text and, per form, a list of the templates that write into it, and loads or saves the data
 * files the engine computes over. TGridFormulaReader receives style, row and cell callbacks while
 * a template is read and passes every cell that has a formula to AddTemplateFormula, which
 * compiles it in the engine and records its text. Calculate reads the templates of
 * FormulaFileNames once, then loads the data files of the target form and of the forms its
 * formulas read. A form whose file changed on disk has its formulas removed and its listed
 * templates read again before the engine calculates.
 */
#include "formulas/RepGridFormulas.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "base/fs_util.h"
#include "base/numbers.h"
#include "base/ui_services.h"
#include "base/utf8.h"
#include "base/xml_reader.h"
#include "formulas/grid_formula_reader.h"
#include "template/template_reader.h"
#include "template/template_types.h"

namespace vexa {

namespace {

// Table in the texts store, unnamed cloneset and clone 1, whose column 1 holds one template name
// per line.
constexpr const char* kDepsTable = "deps";

// With no arguments the round functions get an empty string, which both turn into an empty result.
std::string FirstArg(const std::vector<TFormulaArg>& args) { return args.empty() ? std::string() : args[0].Value; }

// Carriage returns and line feeds are dropped with nothing put in their place, so a formula
// wrapped over lines in a template compiles as one line.
std::string WithoutLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

}  // namespace

// Blank for text that is not a number and for an exact zero. Any other value is formatted with no
// decimals, so "2.5" gives "3" and "-0.004" gives "0", because the zero test comes before
// rounding.
std::string FormulaRound(const std::string& value) {
  std::optional<double> v = ParseDecimal(Trim(value));
  if (!v || *v == 0) return {};
  return FormatFixed(*v, 0);
}

// The value is rounded through two-decimal text and parsed back, so "0.004" becomes 0 and gives a
// blank result. A non-zero result is printed in general form, so " 1.005 " gives "1.01" and "2.5"
// stays "2.5".
std::string FormulaRound2(const std::string& value) {
  std::optional<double> v = ParseDecimal(Trim(value));
  if (!v) return {};
  double r = ParseDecimal(FormatFixed(*v, 2)).value_or(0);
  if (r == 0) return {};
  return FormatGeneral(r);
}

// Keeps style types and rows of one template and hands its formula cells
// over.
class TGridFormulaReader : public TTemplateReader {
 public:
  // bookkeeping is passed to AddTemplateFormula for every formula of this template.
  TGridFormulaReader(TRepGridFormulas& owner, std::string name, bool bookkeeping)
      : owner_(owner), name_(std::move(name)), bookkeeping_(bookkeeping) {}

 protected:
  // A style missing its type, or one read after the cells that use it, counts as type 0.
  void OnStyle(int number, const XmlAttributes& a) override { styleTypes_[number] = ParseIntDef(a.Get("type"), 0); }
  void OnRow(int id, const XmlAttributes& a) override {
    // The row's form, cloneset and table become the target of every formula cell in it. A row
    // whose type equals rtListLine is a list.
    rows_[id] = Row{a.Get("form"), a.Get("cloneset"), a.Get("table"), ParseIntDef(a.Get("type"), 0) == rtListLine};
  }
  // A cell whose row was never seen gets an empty form, cloneset and table and is not a list. An
  // unknown style counts as type 0 for FloatDecimals.
  void OnCell(const TTemplateCell& cell, const XmlAttributes& a) override {
    const std::string& formula = a.Get("formula");
    if (formula.empty()) return;
    auto style = styleTypes_.find(cell.style);
    int decimals = FloatDecimals(style == styleTypes_.end() ? 0 : style->second);
    auto row = rows_.find(cell.row);
    Row r = row == rows_.end() ? Row{} : row->second;
    owner_.AddTemplateFormula(name_, bookkeeping_, r.form, r.cloneset, r.table, r.list, a.Get("line_id"),
                              a.Get("col_id"), decimals, WithoutLineBreaks(formula));
  }

 private:
  struct Row {
    std::string form, cloneset, table;
    bool list = false;
  };
  TRepGridFormulas& owner_;
  std::string name_;
  bool bookkeeping_;
  std::map<int, int> styleTypes_;
  std::map<int, Row> rows_;
};

// Only data_ is given to the engine as storage; texts_ holds formula texts and deps lists and is
// never calculated over.
TRepGridFormulas::TRepGridFormulas() {
  engine_.SetStorage(&data_);
  engine_.AddFunction("round", [](const std::vector<TFormulaArg>& args) { return FormulaRound(FirstArg(args)); });
  engine_.AddFunction("round2", [](const std::vector<TFormulaArg>& args) { return FormulaRound2(FirstArg(args)); });
}

TRepGridFormulas& TRepGridFormulas::Shared() {
  static TRepGridFormulas instance;
  return instance;
}

// The same folder keeps everything. A new folder clears the data and the known file states, so the
// next Calculate reads every form from the new folder.
void TRepGridFormulas::SetDataFilePlace(const std::string& folder) {
  if (folder == dataFilePlace_) return;
  dataFilePlace_ = folder;
  data_.Clear();
  loaded_.clear();
}

// Modification and status-change times in nanoseconds, together with size and inode, let a rewrite
// within the same second still count as a change. A file that cannot be stat'ed gives the default
// state.
TRepGridFormulas::FileState TRepGridFormulas::StateOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return {ns(st.st_mtim), ns(st.st_ctim), static_cast<int64_t>(st.st_size), static_cast<uint64_t>(st.st_ino)};
}

// Form and extension are appended directly, so the folder must end in a separator: "/d/" and "F1"
// give "/d/F1.vrk".
std::string TRepGridFormulas::DataPath(const std::string& folder, const std::string& form) {
  std::string f = folder.find("://") == std::string::npos ? ReplaceAll(folder, "\\", "/") : folder;
  return f + form + ".vrk";
}

// The state is taken before loading, so a write made during the load differs from the recorded
// state and is loaded next time. loaded_ is keyed by full path, so one form under two folders is
// tracked twice.
bool TRepGridFormulas::LoadData(const std::string& Form, const std::string& Folder, bool reverse) {
  std::string path = DataPath(Folder, Form);
  FileState state = StateOf(path);
  auto it = loaded_.find(path);
  if (it != loaded_.end() && it->second == state) return false;
  data_.LoadForm(Form, path, 0, reverse);
  loaded_[path] = state;
  return true;
}

// After writing, the known state is updated only for a path that was already loaded, so LoadData
// does not reload a file just saved. A path never loaded stays unknown.
void TRepGridFormulas::SaveData(const std::string& Form, const std::string& Folder, const std::string& XMLHeader,
                                const std::string& XMLFooter, bool reverse) {
  std::string path = DataPath(IncludeTrailingSlash(ReplaceAll(Folder, "\\", "/")), Form);
  data_.SaveForm(path, Form, XMLHeader, XMLFooter, reverse);
  if (auto it = loaded_.find(path); it != loaded_.end()) it->second = StateOf(path);
}

void TRepGridFormulas::AddTemplateFormula(const std::string& templateName, bool bookkeeping, const std::string& form,
                                          const std::string& cloneset, const std::string& table, bool isList,
                                          const std::string& lineId, const std::string& colId, int decimals,
                                          const std::string& formula) {
  if (bookkeeping) {
    bool listed = false;
    int last = texts_.LineCount(form, "", 1, kDepsTable);
    for (int l = 1; l <= last && !listed; ++l) listed = texts_.GetValue(form, "", 1, kDepsTable, l, 1) == templateName;
    if (!listed) texts_.SetValue(form, "", 1, kDepsTable, last + 1, 1, templateName);
  }
  int col = ParseIntDef(colId, 0);
  int line = isList ? 1 : ParseIntDef(lineId, 0);
  std::string error;
  engine_.AddFormula(form, cloneset, error, decimals, isList, formula, col, line, table);
  // The text is stored even when the engine reported an error, so GetFormula still returns it.
  // Calls with bookkeeping off leave texts_ unchanged.
  if (bookkeeping) texts_.SetValue(form, cloneset, 1, table, line, col, formula);
  if (error.empty() || !ShowFormulaErrors) return;
  MessageBoxRequest box;
  box.caption = "Ошибка в формуле";
  box.icon = MsgIcon::Error;
  // The error, then form, table, raw line id, column id and formula, each on its own CRLF line.
  box.text = error + "\r\nФорма: " + form + "\r\nРаздел: " + table + "\r\nСтрока: " + lineId + "\r\nГрафа: " + colId +
             "\r\n" + formula;
  Ui().MessageBox(box);
}

// An open that throws EStreamError and one that returns no stream are both skipped silently, so
// the remaining templates still load.
void TRepGridFormulas::ReadTemplate(const std::string& name, bool bookkeeping) {
  TStreamPtr stream;
  try {
    stream = OpenFormulaTemplate(FormulaFilePlace, name);
  } catch (const EStreamError&) {
    return;  // a template that cannot be opened is skipped
  }
  if (!stream) return;
  ReadTemplate(name, *stream, bookkeeping);
}

void TRepGridFormulas::ReadTemplate(const std::string& name, TStream& text, bool bookkeeping) {
  TGridFormulaReader reader(*this, name, bookkeeping);
  ReadXml(text, reader, XmlErrors::Silent);
}

// The flag is set before reading, so templates are read at most once per instance, even when one
// fails.
void TRepGridFormulas::EnsureFormulasLoaded() {
  if (formulasLoaded_) return;
  formulasLoaded_ = true;
  for (const std::string& name : FormulaFileNames) ReadTemplate(name, true);
}

void TRepGridFormulas::Calculate(const std::string& Form, const std::string& Part) {
  EnsureFormulasLoaded();
  std::vector<std::string> sources;
  engine_.CollectSources(Form, Part, sources);
  // The set removes repeated forms under TextLess ordering before any file is loaded.
  std::set<std::string, TextLess> forms;
  if (Form != "*") {
    forms.insert(Form);
  } else {  // every form that formulas write into; "*" itself names no data file
    for (int i = 0; i < texts_.Forms().Count(); ++i) forms.insert(texts_.Forms().Name(i));
  }
  // Sources have the form "form\tcloneset\ttable"; only the text before the first tab names a data
  // file.
  for (const std::string& s : sources) forms.insert(s.substr(0, s.find('\t')));
  std::string folder = IncludeTrailingSlash(dataFilePlace_);
  for (const std::string& f : forms) {
    // Form ids come from templates too; one holding a path separator would
    // reach a file outside the data folder.
    if (f.find_first_of("/\\") != std::string::npos) continue;
    // A form whose file is unchanged keeps its formulas. A reloaded form has them removed and its
    // deps templates read again without bookkeeping, which rebuilds them against the new data
    // without adding deps lines.
    if (!LoadData(f, folder, Reverse)) continue;
    engine_.RemoveFormulas(f, "*");
    // last is read once before the loop; rereading without bookkeeping never appends deps lines,
    // so the bound stays right.
    for (int l = 1, last = texts_.LineCount(f, "", 1, kDepsTable); l <= last; ++l) {
      ReadTemplate(texts_.GetValue(f, "", 1, kDepsTable, l, 1), false);
    }
  }
  // Runs on the requested Form and Part, "*" included, after every needed file is loaded.
  engine_.Calculate(Form, Part);
}

// Only templates are ensured here; no data file is loaded.
void TRepGridFormulas::DependsOn(const std::string& Form, const std::string& Part, std::vector<std::string>& list) {
  EnsureFormulasLoaded();
  engine_.CollectSources(Form, Part, list);
}

void TRepGridFormulas::DependentCells(const std::string& Form, const std::string& Cloneset,
                                      std::vector<std::string>& list, int Col, int Line, const std::string& Table) {
  EnsureFormulasLoaded();
  engine_.DependentCells(Form, Cloneset, list, Col, Line, Table, 1);
}

// Returns the text kept at clone 1 of the target cell, or an empty string where no formula was
// written.
std::string TRepGridFormulas::GetFormula(const std::string& Form, const std::string& Cloneset,
                                         const std::string& Table, int Line, int Col) {
  EnsureFormulasLoaded();
  return texts_.GetValue(Form, Cloneset, 1, Table, Line, Col);
}

}  // namespace vexa
