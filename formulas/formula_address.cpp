// Address blocks and root blocks: the parts of the tree that meet the store.
#include <algorithm>

#include "data/RepDatas_classic.h"
#include "formulas/IngFormulas.h"
#include "formulas/formula_blocks.h"
#include "formulas/formula_values.h"

namespace vexa {

namespace {

// Up to three (column, value) pairs a line lookup goes through the find index with.
struct FindKeys {
  int count = 0;
  int col[3] = {0, 0, 0};
  std::string val[3];
};

FindKeys IndexedKeys(const TTemplates& templates) {
  FindKeys k;
  for (size_t g = 0; g < templates.size() && k.count < 3; ++g) {
    if (templates[g].empty() || templates[g].front().N == 0) break;
    k.col[k.count] = templates[g].front().Col;
    k.val[k.count] = templates[g].front().Pattern;
    ++k.count;
  }
  return k;
}

void Accumulate(const std::string& v, std::string& out, bool& first) {
  if (first) {
    out = v;
    first = false;
  } else if (!TrimView(v).empty()) {
    out = DecimalAdd(out, v);
  } else {
    out += v;
  }
}

// Where reading a range item stops. A single line or column is read even
// when it does not exist (an empty value in the list); a range n..m stops at
// the last line or column, `last` (kToLast means just that): it may name
// millions of cells that do not exist. Each of those would have read as "",
// which only ends the "first value" state of the sum, so that is all that
// leaving them out has to do.
// How many lines of a run that holds nothing a range reads (see ReadTable).
constexpr int kEmptyRunLines = 1000;

int ExistingPart(const TRange& r, int last, bool& first) {
  if (r.From == r.To) return r.To;
  if (r.To == kToLast) return last;
  const int to = std::min(r.To, last);
  if (to < r.To && std::max(r.From, to + 1) <= r.To) first = false;
  return to;
}

}  // namespace

TAddressFormulaBlock::TAddressFormulaBlock(TIngFormulas* engine, TFormulaCoord coord)
    : TFormulaBlock(engine), coord_(std::move(coord)), seq_(engine->NextSeq()) {}

TAddressFormulaBlock::~TAddressFormulaBlock() {
  if (registration_.node) engine_->Addresses().Unregister(this);
}

TBlockPtr TAddressFormulaBlock::CloneBlock() const {
  auto b = std::make_unique<TAddressFormulaBlock>(engine_, coord_);
  b->value_ = value_;
  b->values_ = values_;
  return b;
}

void TAddressFormulaBlock::CollectSources(std::vector<std::string>& list) const {
  std::string s = coord_.Form + "\t" + coord_.Cloneset + "\t" + coord_.Table;
  if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(std::move(s));
}

void TAddressFormulaBlock::Rebind(const TRebind& to) {
  if (coord_.CloneFollows) {
    coord_.CloneNo += to.CloneNo - coord_.OwnClone;
    coord_.OwnClone = to.CloneNo;
  }
  if (!coord_.OwnParamName.empty()) {
    coord_.SelectValue.clear();
    if (to.Params) {
      for (const auto& [name, value] : *to.Params) {
        if (SameText(name, coord_.OwnParamName)) coord_.SelectValue = value;
      }
    }
  }
  auto shift = [](TRangeList& list, int own) {
    for (TRange& r : list) {
      if (r.Anchor < 0) continue;
      const int64_t d = int64_t{own} - r.Anchor;
      r.From = ShiftPosition(r.From, d);
      r.To = ShiftPosition(r.To, d);
      r.Anchor = own;
    }
  };
  shift(coord_.Lines, to.Line);
  shift(coord_.Cols, to.Col);
}

bool TAddressFormulaBlock::LineMatches(const TDataTable& table, int line) const {
  for (const auto& group : coord_.Templates) {
    bool any = std::any_of(group.begin(), group.end(), [&](const TTemplateItem& item) {
      return TemplateMatch(item.Pattern, table.GetValue(line, item.Col));
    });
    if (!any) return false;
  }
  return true;
}

void TAddressFormulaBlock::ReadLine(TDataTable& table, int line, std::string& out, bool& first) {
  if (!coord_.Templates.empty() && !LineMatches(table, line)) return;
  const int last = table.ColCount(line);
  for (const TRange& r : coord_.Cols) {
    const int to = ExistingPart(r, last, first);
    for (int col = std::max(r.From, 0); col <= to; ++col) {
      values_.push_back(table.GetValue(line, col));
      Accumulate(values_.back(), out, first);
    }
  }
}

void TAddressFormulaBlock::ReadTable(TDataTable& table, std::string& out, bool& first) {
  const int last = table.LineCount();
  FindKeys keys = IndexedKeys(coord_.Templates);
  if (keys.count > 0) {
    int line = table.Find(keys.col[0], keys.val[0], keys.col[1], keys.val[1], keys.col[2], keys.val[2]);
    if (line < 0) return;
    for (; line <= last; ++line) {
      for (int k = 0; k < keys.count; ++k) {
        if (table.GetValue(line, keys.col[k]) != keys.val[k]) return;
      }
      ReadLine(table, line, out, first);
    }
    return;
  }
  const TRangeList all{{1, kToLast, -1}};
  for (const TRange& r : coord_.Templates.empty() ? coord_.Lines : all) {
    const int from = std::max(r.From, 0);
    const int to = ExistingPart(r, last, first);
    if (from == to) {
      ReadLine(table, from, out, first);
      continue;
    }
    // A range walks the lines the table holds, so a table of two lines, 1
    // and 1,000,000,000, costs two lines. A run of lines that hold nothing
    // reads as before, line by line, up to kEmptyRunLines of them: enough for
    // any list, and a file of a few lines far apart stays cheap.
    int runStart = from;  // first line of the current run that holds nothing
    auto readRun = [&](int end) {
      const int stop = end - runStart > kEmptyRunLines ? runStart + kEmptyRunLines : end;
      for (int line = runStart; line < stop; ++line) ReadLine(table, line, out, first);
    };
    for (int line = table.NextLine(from - 1); line >= 0 && line <= to; line = table.NextLine(line)) {
      if (table.ColCount(line) == 0) continue;
      readRun(line);
      ReadLine(table, line, out, first);
      runStart = line + 1;
    }
    readRun(to + 1);
  }
}

void TAddressFormulaBlock::ComputeValue(std::string& out) {
  out.clear();
  values_.clear();
  TDataStorage* store = engine_->Storage();
  if (!store) return;
  const TFormulaCoord& c = coord_;
  int count = store->CloneCount(c.Form, c.Cloneset);
  int from = 0, to = -1;
  if (c.CloneNo == kAllClones) {
    from = 1, to = count;
  } else if (c.SelectsByParam()) {
    int k = c.SelectName.empty() ? -1 : store->FindClone(c.Form, c.Cloneset, c.SelectName, c.SelectValue);
    if (k < 0) return;
    from = to = k;
  } else {
    int k = c.CloneNo == 0 ? 1 : c.CloneNo;
    if (k > count || k < 1) return;
    from = to = k;
  }
  bool first = true;
  for (int k = from; k <= to; ++k) {
    if (TDataTable* table = store->GetTable(c.Form, c.Cloneset, k, c.Table)) ReadTable(*table, out, first);
  }
}

TFormulaRootBlock::TFormulaRootBlock(TIngFormulas* engine, TStorageCoord coord, int decimals)
    : TFormulaBlock(engine), coord_(std::move(coord)), decimals_(decimals), order_(engine->NextSeq()) {}

TFormulaRootBlock::~TFormulaRootBlock() { Unregister(); }

void TFormulaRootBlock::SetExpression(TBlockPtr expression) {
  expression_ = std::move(expression);
  expression_->SetParent(this);
  addresses_.clear();
  expression_->CollectAddresses(addresses_);
  for (TAddressFormulaBlock* a : addresses_) a->SetOwner(this);
  relative_ = std::any_of(addresses_.begin(), addresses_.end(),
                          [](const TAddressFormulaBlock* a) { return a->Coord().IsRelative(); });
}

void TFormulaRootBlock::RecalcChildren(bool onlyMarked) {
  if (onlyMarked) {
    expression_->RecalcMarked();
    return;
  }
  expression_->Recalc();
  calculated_ = true;
}

void TFormulaRootBlock::ComputeValue(std::string& out) { out = PadDecimals(expression_->Value(), decimals_); }

void TFormulaRootBlock::CollectSources(std::vector<std::string>& list) const { expression_->CollectSources(list); }

void TFormulaRootBlock::Rebind(const TRebind& to) {
  coord_.CloneNo = to.CloneNo;
  if (to.Params) coord_.Params = *to.Params;
  coord_.Col = to.Col;
  coord_.Line = to.Line;
  readers_.generation = 0;  // they were found for the old target
  if (!relative_) return;
  const bool wasRegistered = registered_;
  Unregister();
  expression_->Rebind(to);
  if (wasRegistered) Register();
}

TBlockPtr TFormulaRootBlock::CloneBlock() const { return CloneRoot(); }

std::unique_ptr<TFormulaRootBlock> TFormulaRootBlock::CloneRoot() const {
  auto b = std::make_unique<TFormulaRootBlock>(engine_, coord_, decimals_);
  b->SetExpression(expression_->CloneBlock());
  b->value_ = value_;
  return b;
}

void TFormulaRootBlock::Register() {
  for (TAddressFormulaBlock* a : addresses_) engine_->Addresses().Register(a);
  registered_ = true;
}

void TFormulaRootBlock::Unregister() {
  for (TAddressFormulaBlock* a : addresses_) engine_->Addresses().Unregister(a);
  registered_ = false;
}

}  // namespace vexa
