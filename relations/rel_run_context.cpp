/*
 * Implements TRepTestsRun's side of the run interface: variables and context slots, reference
 * reading, data lookups, the data-dependent built-in functions, and error reporting and progress.
 * A reference is resolved in stages. First come the current form, part and clone set, then the
 * default table, then translations (cached in targets_ and memoised in targetMemo_). Then the cell
 * is read from Store or from the internal group table, and rank cutting is applied last.
 * ResetVariables prepares the context before ExecuteTrees. ClearData must run whenever the store's
 * contents change, because the memos hold addresses into targets_ and table pointers from Store.
 * In listing mode data calls return placeholders and record which forms are referenced.
 */
#include "relations/rel_run_context.h"

#include <algorithm>

#include "base/numbers.h"
#include "base/ui_services.h"
#include "relations/RepTests.h"
#include "relations/rel_find.h"
#include "relations/rel_functions.h"

namespace vexa {

namespace {

// The name "group", without regard to case, selects the internal group_ table; such tables are
// never translated.
bool IsGroup(std::string_view table) { return SameText(table, "group"); }

// Widths of a rank map "2;3;1" or "2,3,1".
std::vector<int> RankWidths(const std::string& map) {
  std::vector<int> widths;
  std::string cur;
  // The appended separator flushes the last piece. Empty pieces are skipped, and pieces that are
  // not numbers or are negative count as 0, so "2;;x" gives {2, 0}.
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

// The default-table or default-parameter item of (form, clone set): the
// last one naming the clone set exactly, else the last one for "*".
template <class Item>
const Item* DefaultFor(const std::vector<Item>& items, const std::string& form, const std::string& cs) {
  // Later items overwrite earlier ones, so the last match wins. An exact clone-set match is
  // preferred over "*", and forms are compared exactly.
  const Item* exact = nullptr;
  const Item* any = nullptr;
  for (const auto& d : items) {
    if (d.Form != form) continue;
    if (d.Cloneset == cs) exact = &d;
    if (d.Cloneset == "*") any = &d;
  }
  return exact ? exact : any;
}

}  // namespace

void TRepTestsRun::ResetVariables() {
  vars_.clear();
  for (auto& v : ctx_) v.clear();
  // The slots are written directly, bypassing SetContext, so the numeric mirrors must be set by
  // hand to stay consistent with them.
  ctx_[Slot(TContextVar::Clone)] = "1", ctx_[Slot(TContextVar::Line)] = "0";
  ctx_[Slot(TContextVar::Col)] = "1", ctx_[Slot(TContextVar::GroupCol)] = "2";
  clone_ = 1, line_ = 0, col_ = 1, groupcol_ = 2;
  // Owner variables go through SetVar, so any context names among them update the context slots as
  // well.
  for (const auto& [n, v] : t_.ownerVars_) SetVar(n, v);
  errForms_.clear();
  errFormsSet_ = false;
}

void TRepTestsRun::ExecuteTrees() {
  // Table pointers memoised in an earlier run may belong to data that has since changed.
  tableMemo_ = {};
  int64_t before = 0;
  for (auto& item : t_.Tests) {
    // Progress for each file starts at the total Count of the files before it, even when an
    // earlier tree stopped early.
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

void TRepTestsRun::ClearData() {
  Store.Clear();
  group_ = std::make_unique<TDataTable>();
  // targetMemo_ points into targets_, so the two must be cleared together.
  targets_.clear();
  targetMemo_ = {};
  tableMemo_ = {};
}

std::string TRepTestsRun::GetVar(const std::string& name) {
  // Context names are served from their slots; an unknown plain variable reads as empty text.
  if (auto v = ContextVarOf(name)) return ctx_[Slot(*v)];
  auto it = vars_.find(name);
  return it == vars_.end() ? std::string() : it->second;
}

void TRepTestsRun::SetVar(const std::string& name, const std::string& value) {
  if (auto v = ContextVarOf(name)) return SetContext(*v, value);
  vars_[name] = value;
}

void TRepTestsRun::SetContext(TContextVar v, std::string_view value) {
  std::string& slot = ctx_[Slot(v)];
  // Blocks put the context back after every line; most often it did not
  // change, and the number read from it then stands as well.
  bool same = slot == value;
  // Form and Part still notify Collector when the value is unchanged. The numeric mirrors are
  // re-parsed only when the text changed.
  if (!same) slot.assign(value);
  if (v == TContextVar::Form) {
    if (!value.empty()) Collector.NoteForm(form_);
  } else if (v == TContextVar::Part) {
    Collector.NotePart(form_, part_);
  } else if (!same) {
    // The numbers the context stands for; a text that is no number gives the default.
    struct TNumber {
      TContextVar var;
      int TRepTestsRun::*field;
      int fallback;
    };
    // Text that is not a number gives the fallback: setting Line to "abc" makes line_ 0, and
    // setting Clone to "x" makes clone_ 1.
    static constexpr TNumber kNumbers[] = {{TContextVar::Clone, &TRepTestsRun::clone_, 1},
                                           {TContextVar::Line, &TRepTestsRun::line_, 0},
                                           {TContextVar::Col, &TRepTestsRun::col_, 1},
                                           {TContextVar::GroupCol, &TRepTestsRun::groupcol_, 2}};
    for (const auto& n : kNumbers) {
      if (n.var == v) this->*n.field = ParseIntDef(value, n.fallback);
    }
  }
}

// Table "*" or empty: the default table of (form, clone set).
std::string TRepTestsRun::DefaultTable(const std::string& form, const std::string& cs) const {
  if (const auto* d = DefaultFor(t_.DefaultTables, form, cs)) return d->DefTable;
  // With no configured default, the table is named after the clone set, or "1" when the clone set
  // is empty.
  return cs.empty() ? "1" : cs;
}

// Where a reference really reads: translations applied.
const TTarget& TRepTestsRun::Translate(const std::string& form, const std::string& cs,
                                       const std::string& table) {
  // References mostly repeat the previous one; the map's nodes stay put,
  // so the last answer can be kept by address.
  if (targetMemo_.target && targetMemo_.form == form && targetMemo_.cs == cs &&
      targetMemo_.table == table)
    return *targetMemo_.target;
  const TTarget& target = TranslateUncached(form, cs, table);
  targetMemo_ = {form, cs, table, &target};
  return target;
}

const TTarget& TRepTestsRun::TranslateUncached(const std::string& form, const std::string& cs,
                                               const std::string& table) {
  // Tabs separate the parts, so distinct triples of names give distinct keys.
  std::string key = form + '\t' + cs + '\t' + table;
  auto it = targets_.find(key);
  if (it != targets_.end()) return it->second;
  TTarget target{form, cs, table};
  if (!IsGroup(table) && !t_.Translations.empty()) {
    const std::string star = "*";
    // Patterns are tried from most to least specific. An exact form is always preferred over a
    // wildcard form, and within each group the table outranks the clone set. Within one pattern
    // the first listed translation wins.
    const std::string* pats[8][3] = {
        {&form, &cs, &table}, {&form, &star, &table}, {&form, &cs, &star}, {&form, &star, &star},
        {&star, &cs, &table}, {&star, &star, &table}, {&star, &cs, &star}, {&star, &star, &star}};
    bool found = false;
    for (auto& p : pats) {
      for (const auto& tr : t_.Translations) {
        if (tr.FromForm == *p[0] && tr.FromCloneset == *p[1] && tr.FromTable == *p[2]) {
          // A "*" target keeps the source name. For example, the rule (F, *, *) → (G, *, T2) turns
          // a read of (F, A, T1) into (G, A, T2) when no more specific rule exists.
          target = {tr.ToForm == "*" ? form : tr.ToForm, tr.ToCloneset == "*" ? cs : tr.ToCloneset,
                    tr.ToTable == "*" ? table : tr.ToTable};
          found = true;
          break;
        }
      }
      if (found) break;
    }
  }
  // Set after translation, so a translation whose target table is "group" reads group_.
  target.group = IsGroup(target.table);
  return targets_.emplace(std::move(key), std::move(target)).first->second;
}

void TRepTestsRun::RecordRef(const TTarget& target) {
  if (target.group) return;
  // Forms are listed once each, compared without regard to case.
  if (std::none_of(ListedForms.begin(), ListedForms.end(),
                   [&](auto& f) { return SameText(f, target.form); }))
    ListedForms.push_back(target.form);
  // Keyed by the current form, part and error number (errNo_ is set by ErrorBlockStarted).
  // Duplicate references are kept.
  RelationRefs[form_ + '\t' + part_ + '\t' + errNo_].push_back(target.form + '\t' + target.table);
}

std::string TRepTestsRun::CutRank(const std::string& value, const std::string& form,
                                  const std::string& cs, const std::string& table, int col,
                                  int rank) const {
  const TRankItem* item = nullptr;
  const std::string star = "*";
  // The same preference as for translations: exact clone set and table first, then wildcards, with
  // the first matching item taken.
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
  // Without a rank map, rank n is the nth character of the value.
  if (!item) return Utf8Substr(value, static_cast<size_t>(rank - 1), 1);
  std::vector<int> widths = RankWidths(item->Map);
  size_t start = 0;
  for (size_t i = 0; i < widths.size() && i + 1 < static_cast<size_t>(rank); ++i)
    start += widths[i];
  if (static_cast<size_t>(rank) <= widths.size()) return Utf8Substr(value, start, widths[rank - 1]);
  // With map "2;3;1", rank 2 covers characters 3–5. Ranks beyond the map take one character each
  // after it: rank 5 starts at 6 + (5 - 3 - 1) = 7, the eighth character.
  return Utf8Substr(value, start + (rank - widths.size() - 1), 1);
}

std::string TRepTestsRun::Cell(const TTarget& target, int clone, int line, int col) {
  // Group reads ignore the clone.
  if (target.group) return group_->GetValue(line, col);
  // The store does not change while trees run, so the table of the last
  // (target, clone) stays the same table (or none).
  if (tableMemo_.target != &target || tableMemo_.clone != clone) {
    // A missing table is memoised too, as a null pointer.
    tableMemo_ = {&target, clone,
                  Store.GetTable(target.form, target.cloneset, clone, target.table)};
  }
  TDataTable* tb = tableMemo_.table;
  return tb ? tb->GetValue(line, col) : std::string();
}

std::string TRepTestsRun::ReadRef(const TRefBlk& ref, TLocRec& loc) {
  const std::string& form = ref.Form.empty() ? form_ : ref.Form;
  // Names are referred to, not copied: this runs for every reference of
  // every relation on every line.
  static const std::string kNone;
  const std::string& named = ref.Table.empty() ? part_ : ref.Table;
  // The current clone set applies only when the reference names the current form and part.
  // Otherwise the clone set is empty unless the reference gives one.
  const std::string& cs = ref.HasCloneset                                     ? ref.Cloneset
                          : (SameName(form, form_) && SameName(named, part_)) ? cloneset_
                                                                              : kNone;
  std::string defaultTable;
  // An empty or "*" table means the default table of (form, clone set).
  if (named.empty() || named == "*") defaultTable = DefaultTable(form, cs);
  const std::string& table = named.empty() || named == "*" ? defaultTable : named;
  const TTarget& target = Translate(form, cs, table);
  int clone;
  if (ref.HasSelector) {
    std::string param = ref.SelParam.empty() ? DefaultParam(form, cs) : ref.SelParam;
    std::string value = ref.SelIsVar ? GetVar(ref.SelValue) : ref.SelValue;
    // The clone is chosen by the value of a clone parameter, taken from a variable or from the
    // literal. The parameter name defaults to the configured default parameter.
    clone = listing_ ? 1 : Store.FindClone(target.form, target.cloneset, param, value);
  } else {
    // Without a selector, the current clone is used only for the current form and clone set;
    // otherwise clone 1 is used.
    clone = (SameName(form, form_) && SameName(cs, cloneset_)) ? clone_ : 1;
  }
  // The location keeps the names as written, before translation. ReportError translates them
  // again.
  loc.form = form, loc.cloneset = cs, loc.clone = clone, loc.table = table;
  loc.line = ref.ResolveLine(line_), loc.col = ref.ResolveCol(col_), loc.rank = ref.Rank;
  if (listing_) {
    RecordRef(target);
    // Listing mode records the reference and returns a random placeholder instead of reading data.
    return Random(1000);
  }
  // A negative clone, from a selector with no matching clone, reads as empty text.
  if (clone < 0) return {};
  std::string value = Cell(target, clone, loc.line, loc.col);
  // Rank lookup uses the untranslated names.
  if (ref.Rank > 0) value = CutRank(value, form, cs, table, loc.col, ref.Rank);
  return value;
}

std::string TRepTestsRun::DefaultParam(const std::string& form, const std::string& cs) const {
  const auto* d = DefaultFor(t_.DefaultParams, form, cs);
  return d ? d->DefParam : std::string();
}

std::string TRepTestsRun::ReadCloneParam(const std::string& name) {
  if (listing_) return Random(100);
  // Reads from the current form, clone set and part after translation, for the current clone.
  const TTarget& target = Translate(form_, cloneset_, part_);
  return Store.GetCloneParam(target.form, target.cloneset, clone_, name);
}

int TRepTestsRun::LineCount(const std::string& form, const std::string& cs, int clone,
                            const std::string& table) {
  if (listing_) return 1;
  // The group table is checked before translation, so it always answers with its own line count.
  if (IsGroup(table)) return group_->LineCount();
  const TTarget& target = Translate(form, cs, table);
  return Store.LineCount(target.form, target.cloneset, clone, target.table);
}

int TRepTestsRun::CloneCount(const std::string& form, const std::string& cs) {
  if (listing_) return 1;
  // The clone set name also stands in the table position when the translation is looked up.
  const TTarget& target = Translate(form, cs, cs);
  return Store.CloneCount(target.form, target.cloneset);
}

// The lines of a table holding `value` in `col`: the consecutive run
// from the first one.
std::vector<int> TRepTestsRun::RunOfLines(TDataTable* tb, int col, const std::string& value) {
  std::vector<int> lines;
  if (!tb) return lines;
  int first = tb->Find(col, value);
  if (first < 0) return lines;
  int last = tb->LineCount();
  for (int l = first; l <= last && tb->GetValue(l, col) == value; ++l) lines.push_back(l);
  return lines;
}

std::vector<int> TRepTestsRun::FindLines(const std::string& table, int col,
                                         const std::string& value) {
  if (listing_) return {1};
  if (IsGroup(table)) return RunOfLines(group_.get(), col, value);
  // The current clone set applies only when the table is the current part.
  std::string cs = SameText(table, part_) ? cloneset_ : std::string();
  const TTarget& target = Translate(form_, cs, table);
  return RunOfLines(Store.GetTable(target.form, target.cloneset, clone_, target.table), col, value);
}

void TRepTestsRun::GroupAdd(const std::string& key, int col, TFixed value) {
  // Keys are kept in column 1, one line per key. A new key is appended after the last line.
  int line = group_->Find(1, key);
  if (line < 0) {
    line = group_->LineCount() + 1;
    group_->SetValue(line, 1, key);
  }
  // The value is added to the cell's previous amount: two GroupAdd("A", 2, 5) calls leave 10 in
  // column 2 of A's line.
  group_->SetValue(line, col,
                   FormatFixedGeneral(FixedAdd(FixedOf(group_->GetValue(line, col)), value)));
}

TDataTable* TRepTestsRun::ListTable(const std::string& form, const std::string& cs, int clone,
                                    const std::string& table) {
  const TTarget& target = Translate(form, cs, table);
  return Store.GetTable(target.form, target.cloneset, clone, target.table);
}

bool TRepTestsRun::AnyFilled(TDataTable* tb, const std::vector<int>& lines, int col2) {
  for (int l : lines) {
    std::string v = tb->GetValue(l, col2);
    // Empty text and "0" count as not filled, and an empty run of lines gives false.
    if (!v.empty() && v != "0") return true;
  }
  return false;
}

std::string TRepTestsRun::CallFunction(const std::string& name, const std::vector<std::string>& a) {
  // Pure functions are tried first; only the data-dependent names fall through to the code below.
  if (auto r = CallPureFunction(name, a)) return *r;
  auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
  bool list = SameText(name, "InList") || SameText(name, "InListExt");
  bool clone = SameText(name, "InClone") || SameText(name, "InCloneExt");
  if (list || clone) {
    bool ext = SameText(name, "InListExt") || SameText(name, "InCloneExt");
    // Arguments from index 1 are the form, the table (InList) or clone set (InClone), the column
    // and the value. The Ext variants add a second column and require a filled cell there on the
    // matching lines.
    std::string form = arg(1), tableOrCs = arg(2), value = arg(4);
    // Columns are parsed before the listing check, so a non-integer column throws in listing mode
    // too.
    int col = IntArgument(arg(3));
    int col2 = ext ? IntArgument(arg(5)) : 0;
    if (listing_) {
      RecordRef(Translate(form, list ? "" : tableOrCs, tableOrCs));
      return "1";
    }
    if (list) {
      // InList reads clone 1 of the table with an empty clone set.
      TDataTable* tb = ListTable(form, "", 1, tableOrCs);
      std::vector<int> lines = RunOfLines(tb, col, value);
      return BoolValue(ext ? AnyFilled(tb, lines, col2) : !lines.empty());
    }
    // InClone scans clones 1..n of the table named after the clone set and answers "1" at the
    // first clone that qualifies.
    int n = CloneCount(form, tableOrCs);
    for (int c = 1; c <= n; ++c) {
      TDataTable* tb = ListTable(form, tableOrCs, c, tableOrCs);
      std::vector<int> lines = RunOfLines(tb, col, value);
      if (ext ? AnyFilled(tb, lines, col2) : !lines.empty()) return "1";
    }
    return "0";
  }
  if (SameText(name, "external")) return t_.OnExternalFunc ? t_.OnExternalFunc(a) : std::string();
  // In listing mode find returns empty text without fetching anything.
  if (SameText(name, "find")) return listing_ ? std::string() : t_.find_->Call(a);
  throw ERelRuntimeError("Неизвестная функция " + name);
}

bool TRepTestsRun::WhenEnabled(const std::string& name) {
  if (listing_) return true;
  // Locally listed conditions are matched without regard to case. Other names are left to
  // OnCondition, and are off when there is no callback.
  for (const auto& c : t_.LocConditions)
    if (SameText(c, name)) return true;
  bool result = false;
  if (t_.OnCondition) t_.OnCondition(name, result);
  return result;
}

void TRepTestsRun::ErrorBlockStarted(const TLimitedErrBlk& blk) {
  // The error number is recorded even in listing mode, because RecordRef keys references by it.
  errNo_ = blk.No;
  if (listing_ || !t_.OnTestProgress) return;
  // Position advances only when a progress callback is set, and termination is checked only after
  // that callback has run.
  ++Position;
  t_.OnTestProgress(form_, blk.No, Total, Position);
  if (t_.terminated_) throw ETerminateSignal{};
}

bool TRepTestsRun::ErrorEnabled(const std::string& no) {
  // An empty enabled set enables every error.
  if (t_.enabled_.empty()) return true;
  const std::string& f = form_;
  const std::string& p = part_;
  // Keys are form, part and number joined by tabs. Seven keys are tried, from the exact triple to
  // forms with two wildcards.
  for (const auto& key : {f + '\t' + p + '\t' + no, "*\t" + p + '\t' + no, f + "\t*\t" + no,
                          f + '\t' + p + "\t*", "*\t*\t" + no, "*\t" + p + "\t*", f + "\t*\t*"}) {
    if (t_.enabled_.count(key)) return true;
  }
  return false;
}

void TRepTestsRun::ReportError(const TLimitedErrBlk& blk, const TTestFailure& failure) {
  if (listing_) return;
  const TLocRec& loc = failure.loc;
  TErrorRecord rec;
  rec.kind = blk.Kind, rec.no = blk.No, rec.text = blk.Text;
  rec.form = loc.form, rec.cloneset = loc.cloneset, rec.clone = loc.clone, rec.table = loc.table;
  rec.line = loc.line, rec.col = loc.col, rec.rank = loc.rank, rec.diff = loc.diff;
  rec.diffText = failure.diffText;
  rec.multy = Multy;
  // A caption set in the variable "formCaption_<form>" replaces the form name.
  std::string caption = GetVar("formCaption_" + loc.form);
  rec.caption = caption.empty() ? loc.form : caption;
  // The table is resolved as ReadRef resolves it: empty or "*" means the default table, then
  // translation applies.
  std::string table =
      loc.table.empty() || loc.table == "*" ? DefaultTable(loc.form, loc.cloneset) : loc.table;
  const TTarget& target = Translate(loc.form, loc.cloneset, table);
  if (target.group) {
    // The record carries the whole reported line of the target table, and below it the parameters
    // of the clone.
    for (int c = 1; c <= group_->ColCount(loc.line); ++c)
      rec.vals.push_back(group_->GetValue(loc.line, c));
  } else if (TDataTable* tb =
                 Store.GetTable(target.form, target.cloneset, loc.clone, target.table)) {
    for (int c = 1; c <= tb->ColCount(loc.line); ++c) rec.vals.push_back(tb->GetValue(loc.line, c));
  }
  if (TParamList* params = Store.GetCloneParams(target.form, target.cloneset, loc.clone)) {
    for (int i = 0; i < params->Count(); ++i)
      rec.params.emplace_back(params->Name(i), params->ValueAt(i));
  }
  if (t_.OnError) t_.OnError(rec);
  // rec is moved into Collector, so this must stay the last use of it. It is collected only when a
  // tests file name is set.
  if (!t_.TestsFileName.empty()) Collector.Add(std::move(rec));
}

void TRepTestsRun::Alert(const std::string& text) {
  MessageBoxRequest r;
  r.text = text;
  r.icon = MsgIcon::Information;
  Ui().MessageBox(r);
}

void TRepTestsRun::AddRanks(const std::string& form, const std::string& cs,
                            const std::string& table, int col, const std::string& map) {
  // CutRank takes the first matching item, so ranks added during a run lose to earlier items with
  // the same form, clone set, table and column.
  t_.Ranks.push_back({form, cs, table, col, map, true});
}

void TRepTestsRun::SetErrForms(const std::vector<std::string>& forms) {
  errForms_ = forms;
  errFormsSet_ = true;
}

bool TRepTestsRun::InErrForms(const std::string& form, bool& set) {
  // An empty list counts as no list, even after SetErrForms; list entries are matched without
  // regard to case.
  set = errFormsSet_ && !errForms_.empty();
  if (!set) return false;
  return std::any_of(errForms_.begin(), errForms_.end(),
                     [&](auto& f) { return SameText(f, form); });
}
void TRepTestsRun::SetFindAlias(const std::string& alias, const std::string& url) {
  // Aliases are kept by the owning object, so they outlast this run.
  t_.SetFindAlias(alias, url);
}

}  // namespace vexa
