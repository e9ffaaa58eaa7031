#include "relations/RepTests.h"

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <unordered_map>

#include "base/fs_util.h"
#include "base/numbers.h"
#include "base/progress.h"
#include "base/ui_services.h"
#include "data/RepDatas_classic.h"
#include "data/data_streams.h"
#include "formulas/ing_lex.h"
#include "relations/RepTestsParser.h"
#include "relations/rel_find.h"
#include "relations/rel_functions.h"

namespace vexa {

namespace {

struct TTarget {
  std::string form, cloneset, table;
};

bool IsGroup(std::string_view table) { return SameText(table, "group"); }

// Widths of a rank map "2;3;1" or "2,3,1".
std::vector<int> RankWidths(const std::string& map) {
  std::vector<int> widths;
  std::string cur;
  for (char c : map + ";") {
    if (c == ';' || c == ',') {
      if (!cur.empty()) widths.push_back(std::max(0, ParseIntDef(cur, 0)));
      cur.clear();
    } else {
      cur += c;
    }
  }
  return widths;
}

}  // namespace

// The state of one run and the run operations the block tree calls.
class TRepTestsRun : public IRelationsRun {
 public:
  TRepTestsRun(TRepTests& owner, bool listing) : t_(owner), listing_(listing) { ResetVariables(); }

  TDataStorage Store;
  TTestsFile Collector;
  int64_t Total = 0, Position = 0;
  int Multy = 0;
  // Listing mode: referenced forms, and per relation the (form, table) pairs.
  std::vector<std::string> ListedForms;
  std::map<std::string, std::vector<std::string>, TextLess> RelationRefs;

  void ResetVariables() {
    vars_.clear();
    for (auto& v : ctx_) v.clear();
    ctx_[Slot(TContextVar::Clone)] = "1", ctx_[Slot(TContextVar::Line)] = "0";
    ctx_[Slot(TContextVar::Col)] = "1", ctx_[Slot(TContextVar::GroupCol)] = "2";
    clone_ = 1, line_ = 0, col_ = 1, groupcol_ = 2;
    for (const auto& [n, v] : t_.ownerVars_) SetVar(n, v);
    errForms_.clear();
    errFormsSet_ = false;
  }

  void ExecuteTrees() {
    tableMemo_ = {};
    int64_t before = 0;
    for (auto& item : t_.Tests) {
      Position = before;
      before += item.Count;
      if (!item.Tree) continue;
      try {
        TLocRec loc;
        std::string out;
        item.Tree->Execute(*this, loc, out);
      } catch (const ETerminateSignal&) {
        // Ends this file's tree; later files stop at their first error block.
      }
    }
  }

  void ClearData() {
    Store.Clear();
    group_ = std::make_unique<TDataTable>();
    targets_.clear();
    targetMemo_ = {};
    tableMemo_ = {};
  }

  // ---- variables ----
  std::string GetVar(const std::string& name) override {
    if (auto v = ContextVarOf(name)) return ctx_[Slot(*v)];
    auto it = vars_.find(name);
    return it == vars_.end() ? std::string() : it->second;
  }

  void SetVar(const std::string& name, const std::string& value) override {
    if (auto v = ContextVarOf(name)) return SetContext(*v, value);
    vars_[name] = value;
  }

  const std::string& Context(TContextVar v) override { return ctx_[Slot(v)]; }

  void SetContext(TContextVar v, std::string_view value) override {
    std::string& slot = ctx_[Slot(v)];
    // Blocks put the context back after every line; most often it did not
    // change, and the number read from it then stands as well.
    bool same = slot == value;
    if (!same) slot.assign(value);
    switch (v) {
      case TContextVar::Form:
        if (!value.empty()) Collector.NoteForm(form_);
        break;
      case TContextVar::Part: Collector.NotePart(form_, part_); break;
      case TContextVar::Clone: if (!same) clone_ = ParseIntDef(value, 1); break;
      case TContextVar::Line: if (!same) line_ = ParseIntDef(value, 0); break;
      case TContextVar::Col: if (!same) col_ = ParseIntDef(value, 1); break;
      case TContextVar::GroupCol: if (!same) groupcol_ = ParseIntDef(value, 2); break;
      default: break;
    }
  }

  std::string Form() override { return form_; }
  std::string Part() override { return part_; }
  std::string CloneSet() override { return cloneset_; }
  int Clone() override { return clone_; }
  int Line() override { return line_; }
  int Col() override { return col_; }
  int GroupCol() override { return groupcol_; }
  bool Listing() override { return listing_; }

  // ---- data access ----

  // Table "*" or empty: the default table of (form, clone set).
  std::string DefaultTable(const std::string& form, const std::string& cs) const {
    const TDefaultTableItem* exact = nullptr;
    const TDefaultTableItem* any = nullptr;
    for (const auto& d : t_.DefaultTables) {
      if (d.Form != form) continue;
      if (d.Cloneset == cs) exact = &d;
      if (d.Cloneset == "*") any = &d;
    }
    if (exact) return exact->DefTable;
    if (any) return any->DefTable;
    return cs.empty() ? "1" : cs;
  }

  // Where a reference really reads: translations applied.
  const TTarget& Translate(const std::string& form, const std::string& cs, const std::string& table) {
    // References mostly repeat the previous one; the map's nodes stay put,
    // so the last answer can be kept by address.
    if (targetMemo_.target && targetMemo_.form == form && targetMemo_.cs == cs && targetMemo_.table == table)
      return *targetMemo_.target;
    const TTarget& target = TranslateUncached(form, cs, table);
    targetMemo_ = {form, cs, table, &target};
    return target;
  }

  const TTarget& TranslateUncached(const std::string& form, const std::string& cs, const std::string& table) {
    std::string key = form + '\t' + cs + '\t' + table;
    auto it = targets_.find(key);
    if (it != targets_.end()) return it->second;
    TTarget target{form, cs, table};
    if (!IsGroup(table) && !t_.Translations.empty()) {
      const std::string star = "*";
      const std::string* pats[8][3] = {{&form, &cs, &table}, {&form, &star, &table}, {&form, &cs, &star},
                                       {&form, &star, &star}, {&star, &cs, &table}, {&star, &star, &table},
                                       {&star, &cs, &star},   {&star, &star, &star}};
      bool found = false;
      for (auto& p : pats) {
        for (const auto& tr : t_.Translations) {
          if (tr.FromForm == *p[0] && tr.FromCloneset == *p[1] && tr.FromTable == *p[2]) {
            target = {tr.ToForm == "*" ? form : tr.ToForm, tr.ToCloneset == "*" ? cs : tr.ToCloneset,
                      tr.ToTable == "*" ? table : tr.ToTable};
            found = true;
            break;
          }
        }
        if (found) break;
      }
    }
    return targets_.emplace(std::move(key), std::move(target)).first->second;
  }

  void RecordRef(const TTarget& target) {
    if (IsGroup(target.table)) return;
    if (std::none_of(ListedForms.begin(), ListedForms.end(), [&](auto& f) { return SameText(f, target.form); }))
      ListedForms.push_back(target.form);
    RelationRefs[form_ + '\t' + part_ + '\t' + errNo_].push_back(target.form + '\t' + target.table);
  }

  std::string Random(int below) { return std::to_string(rng_() % static_cast<unsigned>(below)); }

  std::string CutRank(const std::string& value, const std::string& form, const std::string& cs,
                      const std::string& table, int col, int rank) const {
    const TRankItem* item = nullptr;
    const std::string star = "*";
    const std::string* pats[4][2] = {{&cs, &table}, {&star, &table}, {&cs, &star}, {&star, &star}};
    for (auto& p : pats) {
      for (const auto& r : t_.Ranks) {
        if (r.Form == form && r.Cloneset == *p[0] && r.Table == *p[1] && r.Col == col) {
          item = &r;
          break;
        }
      }
      if (item) break;
    }
    if (!item) return Utf8Substr(value, static_cast<size_t>(rank - 1), 1);
    std::vector<int> widths = RankWidths(item->Map);
    size_t start = 0;
    for (size_t i = 0; i < widths.size() && i + 1 < static_cast<size_t>(rank); ++i) start += widths[i];
    if (static_cast<size_t>(rank) <= widths.size()) return Utf8Substr(value, start, widths[rank - 1]);
    return Utf8Substr(value, start + (rank - widths.size() - 1), 1);
  }

  std::string Cell(const TTarget& target, int clone, int line, int col) {
    if (IsGroup(target.table)) return group_->GetValue(line, col);
    // The store does not change while trees run, so the table of the last
    // (target, clone) stays the same table (or none).
    if (tableMemo_.target != &target || tableMemo_.clone != clone) {
      tableMemo_ = {&target, clone, Store.GetTable(target.form, target.cloneset, clone, target.table)};
    }
    TDataTable* tb = tableMemo_.table;
    return tb ? tb->GetValue(line, col) : std::string();
  }

  std::string ReadRef(const TRefBlk& ref, TLocRec& loc) override {
    const std::string& form = ref.Form.empty() ? form_ : ref.Form;
    std::string table = ref.Table.empty() ? part_ : ref.Table;
    std::string cs = ref.HasCloneset ? ref.Cloneset
                     : (SameName(form, form_) && SameName(table, part_)) ? cloneset_ : std::string();
    if (table.empty() || table == "*") table = DefaultTable(form, cs);
    const TTarget& target = Translate(form, cs, table);
    int clone;
    if (ref.HasSelector) {
      std::string param = ref.SelParam.empty() ? DefaultParam(form, cs) : ref.SelParam;
      std::string value = ref.SelIsVar ? GetVar(ref.SelValue) : ref.SelValue;
      clone = listing_ ? 1 : Store.FindClone(target.form, target.cloneset, param, value);
    } else {
      clone = (SameName(form, form_) && SameName(cs, cloneset_)) ? clone_ : 1;
    }
    loc.form = form, loc.cloneset = cs, loc.clone = clone, loc.table = table;
    loc.line = ref.ResolveLine(line_), loc.col = ref.ResolveCol(col_), loc.rank = ref.Rank;
    if (listing_) {
      RecordRef(target);
      return Random(1000);
    }
    if (clone < 0) return {};
    std::string value = Cell(target, clone, loc.line, loc.col);
    if (ref.Rank > 0) value = CutRank(value, form, cs, table, loc.col, ref.Rank);
    return value;
  }

  std::string DefaultParam(const std::string& form, const std::string& cs) const {
    const TDefaultParamItem* exact = nullptr;
    const TDefaultParamItem* any = nullptr;
    for (const auto& d : t_.DefaultParams) {
      if (d.Form != form) continue;
      if (d.Cloneset == cs) exact = &d;
      if (d.Cloneset == "*") any = &d;
    }
    return exact ? exact->DefParam : any ? any->DefParam : std::string();
  }

  std::string ReadCloneParam(const std::string& name) override {
    if (listing_) return Random(100);
    const TTarget& target = Translate(form_, cloneset_, part_);
    return Store.GetCloneParam(target.form, target.cloneset, clone_, name);
  }

  int LineCount(const std::string& form, const std::string& cs, int clone, const std::string& table) override {
    if (listing_) return 1;
    if (IsGroup(table)) return group_->LineCount();
    const TTarget& target = Translate(form, cs, table);
    return Store.LineCount(target.form, target.cloneset, clone, target.table);
  }

  int CloneCount(const std::string& form, const std::string& cs) override {
    if (listing_) return 1;
    const TTarget& target = Translate(form, cs, cs);
    return Store.CloneCount(target.form, target.cloneset);
  }

  // The lines of a table holding `value` in `col`: the consecutive run
  // from the first one.
  static std::vector<int> RunOfLines(TDataTable* tb, int col, const std::string& value) {
    std::vector<int> lines;
    if (!tb) return lines;
    int first = tb->Find(col, value);
    if (first < 0) return lines;
    int last = tb->LineCount();
    for (int l = first; l <= last && tb->GetValue(l, col) == value; ++l) lines.push_back(l);
    return lines;
  }

  std::vector<int> FindLines(const std::string& table, int col, const std::string& value) override {
    if (listing_) return {1};
    if (IsGroup(table)) return RunOfLines(group_.get(), col, value);
    std::string cs = SameText(table, part_) ? cloneset_ : std::string();
    const TTarget& target = Translate(form_, cs, table);
    return RunOfLines(Store.GetTable(target.form, target.cloneset, clone_, target.table), col, value);
  }

  void GroupClear() override { group_ = std::make_unique<TDataTable>(); }

  void GroupAdd(const std::string& key, int col, TFixed value) override {
    int line = group_->Find(1, key);
    if (line < 0) {
      line = group_->LineCount() + 1;
      group_->SetValue(line, 1, key);
    }
    group_->SetValue(line, col, FormatFixedGeneral(FixedAdd(FixedOf(group_->GetValue(line, col)), value)));
  }

  int GroupLineCount() override { return listing_ ? 1 : group_->LineCount(); }

  // ---- functions ----

  TDataTable* ListTable(const std::string& form, const std::string& cs, int clone, const std::string& table) {
    const TTarget& target = Translate(form, cs, table);
    return Store.GetTable(target.form, target.cloneset, clone, target.table);
  }

  static bool AnyFilled(TDataTable* tb, const std::vector<int>& lines, int col2) {
    for (int l : lines) {
      std::string v = tb->GetValue(l, col2);
      if (!v.empty() && v != "0") return true;
    }
    return false;
  }

  std::string CallFunction(const std::string& name, const std::vector<std::string>& a) override {
    if (auto r = CallPureFunction(name, a)) return *r;
    auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
    bool list = SameText(name, "InList") || SameText(name, "InListExt");
    bool clone = SameText(name, "InClone") || SameText(name, "InCloneExt");
    if (list || clone) {
      bool ext = SameText(name, "InListExt") || SameText(name, "InCloneExt");
      std::string form = arg(1), tableOrCs = arg(2), value = arg(4);
      int col = IntArgument(arg(3));
      int col2 = ext ? IntArgument(arg(5)) : 0;
      if (listing_) {
        RecordRef(Translate(form, list ? "" : tableOrCs, tableOrCs));
        return "1";
      }
      if (list) {
        TDataTable* tb = ListTable(form, "", 1, tableOrCs);
        std::vector<int> lines = RunOfLines(tb, col, value);
        return BoolValue(ext ? AnyFilled(tb, lines, col2) : !lines.empty());
      }
      int n = CloneCount(form, tableOrCs);
      for (int c = 1; c <= n; ++c) {
        TDataTable* tb = ListTable(form, tableOrCs, c, tableOrCs);
        std::vector<int> lines = RunOfLines(tb, col, value);
        if (ext ? AnyFilled(tb, lines, col2) : !lines.empty()) return "1";
      }
      return "0";
    }
    if (SameText(name, "external")) return t_.OnExternalFunc ? t_.OnExternalFunc(a) : std::string();
    if (SameText(name, "find")) return listing_ ? std::string() : t_.find_->Call(a);
    throw ERelRuntimeError("Неизвестная функция " + name);
  }

  // ---- statements ----

  bool WhenEnabled(const std::string& name) override {
    if (listing_) return true;
    for (const auto& c : t_.LocConditions)
      if (SameText(c, name)) return true;
    bool result = false;
    if (t_.OnCondition) t_.OnCondition(name, result);
    return result;
  }

  void ErrorBlockStarted(const TLimitedErrBlk& blk) override {
    errNo_ = blk.No;
    if (listing_ || !t_.OnTestProgress) return;
    ++Position;
    t_.OnTestProgress(form_, blk.No, Total, Position);
    if (t_.terminated_) throw ETerminateSignal{};
  }

  bool ErrorEnabled(const std::string& no) override {
    if (t_.enabled_.empty()) return true;
    const std::string& f = form_;
    const std::string& p = part_;
    for (const auto& key : {f + '\t' + p + '\t' + no, "*\t" + p + '\t' + no, f + "\t*\t" + no, f + '\t' + p + "\t*",
                            "*\t*\t" + no, "*\t" + p + "\t*", f + "\t*\t*"}) {
      if (t_.enabled_.count(key)) return true;
    }
    return false;
  }

  void ReportError(const TLimitedErrBlk& blk, const TTestFailure& failure) override {
    if (listing_) return;
    const TLocRec& loc = failure.loc;
    TErrorRecord rec;
    rec.kind = blk.Kind, rec.no = blk.No, rec.text = blk.Text;
    rec.form = loc.form, rec.cloneset = loc.cloneset, rec.clone = loc.clone, rec.table = loc.table;
    rec.line = loc.line, rec.col = loc.col, rec.rank = loc.rank, rec.diff = loc.diff;
    rec.diffText = failure.diffText;
    rec.multy = Multy;
    std::string caption = GetVar("formCaption_" + loc.form);
    rec.caption = caption.empty() ? loc.form : caption;
    std::string table = loc.table.empty() || loc.table == "*" ? DefaultTable(loc.form, loc.cloneset) : loc.table;
    const TTarget& target = Translate(loc.form, loc.cloneset, table);
    if (IsGroup(target.table)) {
      for (int c = 1; c <= group_->ColCount(loc.line); ++c) rec.vals.push_back(group_->GetValue(loc.line, c));
    } else if (TDataTable* tb = Store.GetTable(target.form, target.cloneset, loc.clone, target.table)) {
      for (int c = 1; c <= tb->ColCount(loc.line); ++c) rec.vals.push_back(tb->GetValue(loc.line, c));
    }
    if (TParamList* params = Store.GetCloneParams(target.form, target.cloneset, loc.clone)) {
      for (int i = 0; i < params->Count(); ++i) rec.params.emplace_back(params->Name(i), params->ValueAt(i));
    }
    if (t_.OnError) t_.OnError(rec);
    if (!t_.TestsFileName.empty()) Collector.Add(std::move(rec));
  }

  void Alert(const std::string& text) override {
    MessageBoxRequest r;
    r.text = text;
    r.icon = MsgIcon::Information;
    Ui().MessageBox(r);
  }

  void AddRanks(const std::string& form, const std::string& cs, const std::string& table, int col,
                const std::string& map) override {
    t_.Ranks.push_back({form, cs, table, col, map, true});
  }

  void SetErrForms(const std::vector<std::string>& forms) override {
    errForms_ = forms;
    errFormsSet_ = true;
  }

  bool InErrForms(const std::string& form, bool& set) override {
    set = errFormsSet_ && !errForms_.empty();
    if (!set) return false;
    return std::any_of(errForms_.begin(), errForms_.end(), [&](auto& f) { return SameText(f, form); });
  }

  void SetFindAlias(const std::string& alias, const std::string& url) override { t_.SetFindAlias(alias, url); }

 private:
  static size_t Slot(TContextVar v) { return static_cast<size_t>(v); }
  // Names compare without regard to case; equal bytes settle it at once.
  static bool SameName(const std::string& a, const std::string& b) { return a == b || SameText(a, b); }

  TRepTests& t_;
  bool listing_;
  std::unordered_map<std::string, std::string, TextHash, TextEqual> vars_;  // all but the context
  std::array<std::string, kContextVarCount> ctx_;
  const std::string& form_ = ctx_[Slot(TContextVar::Form)];
  const std::string& part_ = ctx_[Slot(TContextVar::Part)];
  const std::string& cloneset_ = ctx_[Slot(TContextVar::Cloneset)];
  std::string errNo_;
  int clone_ = 1, line_ = 0, col_ = 1, groupcol_ = 2;
  std::vector<std::string> errForms_;
  bool errFormsSet_ = false;
  std::unique_ptr<TDataTable> group_ = std::make_unique<TDataTable>();
  std::unordered_map<std::string, TTarget> targets_;
  struct {
    std::string form, cs, table;
    const TTarget* target = nullptr;
  } targetMemo_;
  struct {
    const TTarget* target = nullptr;
    int clone = 0;
    TDataTable* table = nullptr;
  } tableMemo_;
  std::mt19937 rng_{20100101};
};

TRepTests::TRepTests() : find_(std::make_unique<TFindFunction>()) { find_->SetAlias("", ProgramFolder()); }

TRepTests::~TRepTests() = default;

void TRepTests::EnableErrors(const std::string& form, const std::string& part, const std::string& nos) {
  if (form + part + nos == "***") {
    enabled_.clear();
    return;
  }
  size_t start = 0;
  while (start <= nos.size()) {
    size_t comma = nos.find(',', start);
    if (comma == std::string::npos) comma = nos.size();
    std::string no = Trim(nos.substr(start, comma - start));
    if (!no.empty()) enabled_.insert(form + '\t' + part + '\t' + no);
    start = comma + 1;
  }
}

void TRepTests::SetVariable(const std::string& name, const std::string& value) {
  for (auto& [n, v] : ownerVars_) {
    if (SameText(n, name)) {
      v = value;
      return;
    }
  }
  ownerVars_.emplace_back(name, value);
}

void TRepTests::SetFindAlias(const std::string& alias, const std::string& url) { find_->SetAlias(alias, url); }

bool TRepTests::LoadFormFile(TRepTestsRun& run, const TFormItem& item) {
  if (!FileExists(item.Path) && item.Path.find("://") == std::string::npos) return false;
  run.Store.LoadForm(item.Form, item.Path, item.RecordSize, item.Reverse);
  return true;
}

void TRepTests::LoadTreeOf(TTestItem& item, bool showMissing) {
  if (item.Tree) return;
  TTestsLoad load = LoadTestsFile(item.FileName, ReadTestsFile);
  if (load.tree) {
    item.Tree = std::move(load.tree);
  } else if (showMissing) {
    MessageBoxRequest r;
    r.text = "Отсутствует файл: " + item.FileName;
    r.icon = MsgIcon::Error;
    Ui().MessageBox(r);
  }
}

void TRepTests::Finish(TRepTestsRun& run, const std::string& fileName) {
  if (terminated_) {
    if (OnTerminated) OnTerminated();
    return;
  }
  if (!fileName.empty()) {
    WriteDataText(fileName, run.Collector.Render());
  }
  if (OnCompleted) OnCompleted();
}

bool TRepTests::Run() {
  terminated_ = false;
  std::erase_if(Ranks, [](const TRankItem& r) { return r.FromTests; });
  TRepTestsRun run(*this, false);
  int total = static_cast<int>(Forms.size() + Tests.size());
  std::exception_ptr failure;
  try {
    for (size_t i = 0; i < Forms.size() && !terminated_; ++i) {
      LoadFormFile(run, Forms[i]);
      if (OnLoadProgress) OnLoadProgress(0, ExtractFileName(Forms[i].Path), total, static_cast<int>(i + 1));
    }
    for (size_t i = 0; i < Tests.size() && !terminated_; ++i) {
      TTestItem& item = Tests[i];
      LoadTreeOf(item, true);
      item.Count = item.Tree ? item.Tree->CountTests(run) : 0;
      run.Total += item.Count;
      if (OnLoadProgress) OnLoadProgress(1, ExtractFileName(item.FileName), total, static_cast<int>(i + 1));
    }
    if (!terminated_) {
      run.ResetVariables();
      run.ExecuteTrees();
    }
  } catch (const EIngLexException&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  Finish(run, TestsFileName);
  if (failure) std::rethrow_exception(failure);
  return !terminated_;
}

void TRepTests::ListingRun(TRepTestsRun& run) {
  for (auto& item : Tests) LoadTreeOf(item, false);
  run.ExecuteTrees();
}

void TRepTests::DependsOnForms(std::vector<std::string>& list) {
  TRepTestsRun run(*this, true);
  ListingRun(run);
  for (const auto& f : run.ListedForms) {
    if (std::none_of(list.begin(), list.end(), [&](auto& x) { return SameText(x, f); })) list.push_back(f);
  }
}

void TRepTests::ActiveRelations(const std::vector<std::string>& formsAndParts, std::vector<std::string>& out) {
  TRepTestsRun run(*this, true);
  ListingRun(run);
  std::set<std::string, TextLess> allowed(formsAndParts.begin(), formsAndParts.end());
  std::vector<std::string> result;
  for (const auto& [relation, refs] : run.RelationRefs) {
    if (std::all_of(refs.begin(), refs.end(), [&](auto& r) { return allowed.count(r) > 0; }))
      result.push_back(relation);
  }
  std::sort(result.begin(), result.end(), TextLess());
  out.insert(out.end(), result.begin(), result.end());
}

void TRepTests::RunMultiTests(int count, const std::string& form, const std::string& part, const std::string& nos,
                              const std::string& fileName, const std::function<void(int)>& callback) {
  terminated_ = false;
  TestsFileName = fileName;
  auto loadProgress = std::move(OnLoadProgress);
  auto testProgress = std::move(OnTestProgress);
  OnLoadProgress = nullptr;
  OnTestProgress = nullptr;
  struct Restore {
    TRepTests& t;
    decltype(loadProgress)& lp;
    decltype(testProgress)& tp;
    ~Restore() {
      t.OnLoadProgress = std::move(lp);
      t.OnTestProgress = std::move(tp);
      t.TestsFileName.clear();
    }
  } restore{*this, loadProgress, testProgress};

  EnableErrors(form, part, nos);
  std::vector<std::string> forms;
  DependsOnForms(forms);
  TRepTestsRun run(*this, false);
  ProgressSlot slot;
  const std::string title = "Проверка отдельных соотношений";
  std::exception_ptr failure;
  try {
    for (int n = 1; n <= count && !terminated_; ++n) {
      Forms.clear();
      run.ClearData();
      LocConditions.clear();
      size_t testsBefore = Tests.size();
      if (callback) callback(n);
      Tests.resize(testsBefore);
      run.Multy = n;
      for (const auto& item : Forms) {
        if (std::any_of(forms.begin(), forms.end(), [&](auto& f) { return SameText(f, item.Form); }))
          LoadFormFile(run, item);
      }
      run.ResetVariables();
      run.ExecuteTrees();
      std::string line = form + ", Соотношения:" + nos + ". " + "Идет проверка компании " + std::to_string(n) +
                         " из" + std::to_string(count);
      if (!ShowProgressDialog(slot, title, line, n, count)) terminated_ = true;
    }
  } catch (const EIngLexException&) {
    ShowProgressDialog(slot, title, "", 100, 100);
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  ShowProgressDialog(slot, title, "", 100, 100);
  Finish(run, fileName);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vexa
