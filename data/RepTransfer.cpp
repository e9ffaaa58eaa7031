/*
 * Moves values between two TRefsForm objects, each loaded from a data file and given the markers
 * of its template. TransferForms pairs each source clone set with the destination clone set of the
 * same name when that set carries markers. TransferCloneset matches each source clone to a
 * destination clone through '#' key parameters, fills descriptive parameters, and calls
 * TransferTable for each table marked on both sides. TransferTable copies fixed cells matched by
 * key, where '<' markers sum earlier source lines, and list tables, where lines are matched by up
 * to four '#' key columns and '@' columns are replaced or added. Transfer runs this once;
 * Consolidate empties the marked destination tables and then adds each source file in turn.
 */
#include "data/RepTransfer.h"

#include <algorithm>

#include "base/utf8.h"

namespace vexa {

// ---- markers ----

size_t TTableMarkers::LowerBound(std::string_view key) const {
  // The comparison must be the same CompareText order that AddTableMarker keeps the vector sorted
  // by; otherwise the binary search gives wrong positions.
  auto it = std::lower_bound(tableMarkers_.begin(), tableMarkers_.end(), key,
                             [](const TCellMarker& m, std::string_view k) { return CompareText(m.key, k) < 0; });
  return static_cast<size_t>(it - tableMarkers_.begin());
}

void TTableMarkers::AddTableMarker(TCellMarker marker) {
  size_t pos = LowerBound(marker.key);
  // Inserting at the lower bound puts a new key before any equal ones, so FindKey, which also
  // lands on the lower bound, returns the newest of the duplicates.
  tableMarkers_.insert(tableMarkers_.begin() + static_cast<ptrdiff_t>(pos), std::move(marker));
}

const TTableMarkers::TCellMarker* TTableMarkers::FindKey(std::string_view key) const {
  size_t pos = LowerBound(key);
  // Only the entry at the lower bound can equal the key; SameText checks it, because the position
  // may hold a larger key or lie past the end.
  if (pos < tableMarkers_.size() && SameText(tableMarkers_[pos].key, key)) return &tableMarkers_[pos];
  return nullptr;
}

TTableMarkers* TRefsCloneSet::Table(std::string_view name, bool create) {
  // With create, an empty TTableMarkers owned by the named list is added and returned.
  if (TTableMarkers* t = tableMarkers.Find(name)) return t;
  if (!create) return nullptr;
  return tableMarkers.Add(std::string(name), std::make_unique<TTableMarkers>());
}

bool TRefsCloneSet::HasMarkers() const {
  // Fixed-cell or list markers on any table count as well; TransferForms skips clone sets without
  // any markers.
  if (!paramMarkers.Empty()) return true;
  for (int i = 0; i < tableMarkers.Count(); ++i) {
    if (tableMarkers.At(i)->HasMarkers()) return true;
  }
  return false;
}

// Clone sets made through this factory are TRefsCloneSet, which the static_casts in RefsCloneset,
// TransferForms and Consolidate rely on.
std::unique_ptr<TDataCloneset> TRefsForm::CreateCloneset() { return std::make_unique<TRefsCloneSet>(RecordSize()); }

// ---- table transfer ----

namespace {

// The text after the first tab; a key without a tab gives an empty view. For example,
// "0001\t@20091231;SALES" gives "@20091231;SALES".
std::string_view MarkerPart(const std::string& key) {
  size_t tab = key.find('\t');
  return tab == std::string::npos ? std::string_view() : std::string_view(key).substr(tab + 1);
}

void TransferFixedCells(TDataTable& dest, const TTableMarkers& dm, TDataTable& src, const TTableMarkers& sm,
                        bool consolidate) {
  const auto& sources = sm.TableMarkers();
  for (const auto& d : dm.TableMarkers()) {
    // For a "<" marker, the sum covers the source keys that sort before this key and carry the
    // same marker part. The sum starts as "", so with no matching source cell the destination cell
    // is set to "".
    if (d.less) {
      size_t end = sm.LowerBound(d.key);
      std::string_view marker = MarkerPart(d.key);
      std::string sum;
      for (size_t i = 0; i < end; ++i) {
        if (MarkerPart(sources[i].key) == marker) sum = AddDecimals(sum, src.GetValue(sources[i].line, sources[i].col));
      }
      dest.SetValue(d.line, d.col, sum);
      continue;
    }
    const TTableMarkers::TCellMarker* s = sm.FindKey(d.key);
    // Destination cells with no source marker of the same key are left as they are.
    if (!s) continue;
    std::string value = src.GetValue(s->line, s->col);
    // Without consolidate, the source value replaces the destination value even when it is empty;
    // with consolidate, it is added to the current value.
    dest.SetValue(d.line, d.col, consolidate ? AddDecimals(dest.GetValue(d.line, d.col), value) : value);
  }
}

// A source list column paired with the destination column that carries the same marker.
struct TColumnPair {
  int src;
  int dest;
};

// Clears the marks of a table however the transfer ends.
struct TMarksGuard {
  // The guard runs ClearMarks on this table when it leaves scope, including when SetValue throws
  // partway.
  TDataTable& table;
  ~TMarksGuard() { table.ClearMarks(); }
};

void TransferList(TDataTable& dest, const TTableMarkers& dm, TDataTable& src, const TTableMarkers& sm,
                  bool consolidate) {
  std::vector<TColumnPair> keys, values, descriptive;
  // Each marked source column pairs with the first destination column whose marker matches without
  // regard to case; markers found only on the source side are dropped. '#' marks a key, '@' a
  // value, and anything else descriptive.
  for (size_t c = 0; c < sm.listMarkers.size(); ++c) {
    const std::string& marker = sm.listMarkers[c];
    if (marker.empty()) continue;
    for (size_t d = 0; d < dm.listMarkers.size(); ++d) {
      if (!SameText(dm.listMarkers[d], marker)) continue;
      TColumnPair pair{static_cast<int>(c), static_cast<int>(d)};
      (marker[0] == '#' ? keys : marker[0] == '@' ? values : descriptive).push_back(pair);
      break;
    }
  }
  // Marks record which destination lines this call has already reached, so that a second source
  // line with the same key adds to the first instead of replacing it.
  TMarksGuard guard{dest};
  int lines = src.LineCount();
  for (int l = 1; l <= lines; ++l) {
    int cols[4] = {0, 0, 0, 0};
    std::string vals[4];
    // Only the first four key columns take part; the unused slots keep column 0 and "" and are
    // passed to Find as they are.
    for (size_t k = 0; k < keys.size() && k < 4; ++k) {
      cols[k] = keys[k].dest;
      vals[k] = src.GetValue(l, keys[k].src);
    }
    int line = dest.Find(cols[0], vals[0], cols[1], vals[1], cols[2], vals[2], cols[3], vals[3]);
    // A negative result appends the source line after the last destination line and writes its key
    // values, skipping the unused slots with column 0.
    if (line < 0) {
      line = dest.LineCount() + 1;
      for (int k = 0; k < 4; ++k) {
        if (cols[k] != 0) dest.SetValue(line, cols[k], vals[k]);
      }
    }
    for (const auto& p : descriptive) {
      // Descriptive columns fill only empty destination cells, so existing texts stay.
      if (dest.GetValue(line, p.dest).empty()) dest.SetValue(line, p.dest, src.GetValue(l, p.src));
    }
    // Values are added when consolidating or when the line is already marked. For example, source
    // lines ("a", 1), ("b", 2), ("a", 3) leave "4" in line "a".
    bool add = consolidate || dest.IsLineMarked(line);
    for (const auto& p : values) {
      std::string v = src.GetValue(l, p.src);
      dest.SetValue(line, p.dest, add ? AddDecimals(dest.GetValue(line, p.dest), v) : v);
    }
    dest.MarkLine(line);
  }
}

}  // namespace

void TransferTable(TDataTable& dest, const TTableMarkers& destMarkers, TDataTable& src,
                   const TTableMarkers& srcMarkers, bool consolidate) {
  if (!destMarkers.TableMarkers().empty()) TransferFixedCells(dest, destMarkers, src, srcMarkers, consolidate);
  if (!destMarkers.listMarkers.empty()) {
    TransferList(dest, destMarkers, src, srcMarkers, consolidate);
    // After the list transfer, every destination line, old or new, gets its number 1, 2, ...
    // written into the line-number column.
    if (destMarkers.lineNoCol > 0) {
      int lines = dest.LineCount();
      for (int l = 1; l <= lines; ++l) dest.SetValue(l, destMarkers.lineNoCol, std::to_string(l));
    }
  }
}

// ---- clone matching ----

namespace {

// Source and destination parameter names that share a marker.
struct TParamPair {
  std::string src;
  std::string dest;
};

// Builds one comparison string by putting a tab before each value: values "01" and "x" give
// "\t01\tx".
std::string KeyText(const TParamList& params, const std::vector<TParamPair>& keys, bool destSide) {
  std::string text;
  for (const auto& k : keys) {
    text += '\t';
    text += params.Value(destSide ? k.dest : k.src);
  }
  return text;
}

// Touching first makes a clone that only gains parameters count as touched.
void SetParam(TDataClone& clone, const std::string& name, const std::string& value) {
  clone.Touch();
  clone.Params().Set(name, value);
}

// Parameters of a clone nothing has reached yet.
const TParamList kNoParams;

// The destination clone for a source clone: the first with the same key
// parameter values; else the last clone when nothing has touched it yet;
// else a new clone.
TDataClone* MatchClone(TRefsCloneSet& dcs, const TParamList& srcParams, const std::vector<TParamPair>& keys) {
  // Picks the destination clone for a source clone, as the comment above describes.
  std::string key = KeyText(srcParams, keys, false);
  // Empty clones, which are not objects, have the key of no parameters.
  const int empty = dcs.FirstEmptyClone();
  // An empty clone can match only when the source key equals the key built from no parameters.
  const bool emptyMatches = empty != 0 && KeyText(kNoParams, keys, true) == key;
  for (int no = dcs.NextClone(0); no != 0; no = dcs.NextClone(no)) {
    // Clone objects come in number order; once the scan passes the first empty clone, that empty
    // clone is the earlier match, so the scan stops there.
    if (emptyMatches && empty < no) break;
    TDataClone* c = dcs.CloneAt(no);
    if (KeyText(c->Params(), keys, true) == key) return c;
  }
  if (emptyMatches) return dcs.CloneByNo(empty, true);
  // When nothing matches, the last clone is reused if it has no object or is untouched; otherwise
  // a clone is appended. The key parameters are then written into it.
  TDataClone* clone = dcs.CloneAt(dcs.CloneCount());
  if (!clone) {
    clone = dcs.CloneByNo(dcs.CloneCount(), true);
  } else if (!clone->Untouched()) {
    clone = dcs.CloneByNo(dcs.CloneCount() + 1, true);
  }
  for (const auto& k : keys) SetParam(*clone, k.dest, srcParams.Value(k.src));
  return clone;
}

void TransferCloneset(TRefsCloneSet& dcs, TRefsCloneSet& scs, bool consolidate) {
  std::vector<TParamPair> keys, descriptive;
  // Each destination parameter marker that the source also has gives a pair; a marker starting
  // with '#' is a key for matching clones, and any other is descriptive.
  for (int i = 0; i < dcs.paramMarkers.Count(); ++i) {
    const std::string& marker = dcs.paramMarkers.Name(i);
    int s = scs.paramMarkers.IndexOf(marker);
    if (s < 0) continue;
    TParamPair pair{scs.paramMarkers.ValueAt(s), dcs.paramMarkers.ValueAt(i)};
    (!marker.empty() && marker[0] == '#' ? keys : descriptive).push_back(pair);
  }
  for (int no = 1; no <= scs.CloneCount();) {
    TDataClone* sc = scs.CloneAt(no);
    // A source clone without an object reads as having no parameters.
    const TParamList& params = sc ? sc->Params() : kNoParams;
    TDataClone* dc = MatchClone(dcs, params, keys);
    for (const auto& p : descriptive) {
      // Descriptive parameters fill only destination parameters that are empty.
      if (dc->Params().Value(p.dest).empty()) SetParam(*dc, p.dest, params.Value(p.src));
    }
    for (int t = 0; t < scs.tableMarkers.Count(); ++t) {
      const std::string& name = scs.tableMarkers.Name(t);
      TTableMarkers* dm = dcs.tableMarkers.Find(name);
      if (!dm) continue;
      TDataTable* dt = dc->TableByName(name, true);
      TDataTable* st = sc ? sc->TableByName(name, false) : nullptr;
      if (!st) continue;
      dc->Touch();
      TransferTable(*dt, *dm, *st, *scs.tableMarkers.At(t), consolidate);
    }
    // Empty source clones in a row all reach the same destination clone and
    // change nothing after the first: one stands for the run.
    const int next = sc ? no + 1 : scs.NextClone(no);
    // When no clone object follows, NextClone gives 0 and the loop jumps past the count. For
    // example, with objects at 1 and 5, clone 2 is handled, then the next step goes to 5, skipping
    // 3 and 4.
    no = next != 0 ? next : scs.CloneCount() + 1;
  }
}

}  // namespace

void TransferForms(TRefsForm& dest, TRefsForm& src, bool consolidate) {
  const auto& sets = src.Clonesets();
  for (int i = 0; i < sets.Count(); ++i) {
    TRefsCloneSet* dcs = dest.RefsCloneset(sets.Name(i), false);
    // Source clone sets with no destination counterpart, or whose counterpart carries no markers,
    // are skipped.
    if (!dcs || !dcs->HasMarkers()) continue;
    TransferCloneset(*dcs, *static_cast<TRefsCloneSet*>(sets.At(i)), consolidate);
  }
}

// ---- the two operations ----

void Transfer(const std::string& formId, const std::string& srcFormFile, const std::string& srcDataFile,
              const std::string& srcPeriod, const std::string& destFormFile, const std::string& destDataFile,
              const std::string& destPeriod, bool reverse, const std::string& filePlace,
              const TTransferFiles& files) {
  TRefsForm dest, src;
  // The data is loaded before the markers are read: LoadForm calls Clear, which drops the clone
  // sets that hold the markers.
  src.LoadForm(srcDataFile, reverse);
  dest.LoadForm(destDataFile, reverse);
  ReadTemplateMarkers(src, srcFormFile, filePlace, srcPeriod);
  ReadTemplateMarkers(dest, destFormFile, filePlace, destPeriod);
  TransferForms(dest, src, false);
  // An empty header or footer in files falls back to the one stored in the form.
  dest.SaveForm(destDataFile, formId, files.xmlHeader, files.xmlFooter, reverse);
}

void Consolidate(const std::string& formId, const std::string& formFile, const std::string& period,
                 const std::string& srcDatas, const std::string& destData, bool reverse,
                 const std::string& filePlace, const TTransferFiles& files) {
  TRefsForm dest, src;
  dest.LoadForm(destData, reverse);
  ReadTemplateMarkers(dest, formFile, filePlace, period);
  // Every table name marked in any destination clone set is collected and then deleted.
  // DeleteTable removes that name from all clone sets of the form, so the sums start from empty
  // tables.
  std::vector<std::string> marked;
  for (int i = 0; i < dest.Clonesets().Count(); ++i) {
    const auto& tables = static_cast<TRefsCloneSet*>(dest.Clonesets().At(i))->tableMarkers;
    for (int t = 0; t < tables.Count(); ++t) marked.push_back(tables.Name(t));
  }
  for (const auto& name : marked) dest.DeleteTable(name);
  // Each source is loaded, given markers from the same template and added in. A source file that
  // cannot be opened loads as an empty form and adds nothing.
  for (std::string_view item : SplitView(srcDatas, ',')) {
    src.LoadForm(std::string(item), reverse);
    ReadTemplateMarkers(src, formFile, filePlace, period);
    TransferForms(dest, src, true);
    // Clearing the form before the next LoadForm drops this source's data and markers.
    src.Clear();
  }
  dest.SaveForm(destData, formId, files.xmlHeader, files.xmlFooter, reverse);
}

}  // namespace vexa
