// Reading a data file into the grid: the sink that finds, copies and grows
// the rows as the reader asks.
#include <algorithm>
#include <map>

#include "editor/model/grid_guards.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_cell_types.h"
#include "editor/reportgrid/rep_data_files.h"
#include "editor/reportgrid/rep_data_reader.h"

namespace vexa {

namespace {
// More lines than any form needs; a line number beyond it in a file is
// ignored instead of growing the list without bound.
constexpr int kMaxListLines = 100000;
}  // namespace

class TRepGridSink : public IRepDataSink {
 public:
  explicit TRepGridSink(TFastRepGrid& g) : g_(g) {}
  // Lines made ahead and never filled go, also when reading stopped early.
  ~TRepGridSink() override {
    try {
      TrimList();
    } catch (...) {
    }
  }

  void OpenForm(const std::string& id) override {
    form_ = id;
    clonesetOpen_ = false;
    cloneFirst_ = cloneLast_ = 0;
    ResetTable();
    FindForm();
  }

  void OpenCloneset(const std::string& name) override {
    clonesetOpen_ = true;
    cloneset_ = name;
    cloneFirst_ = cloneLast_ = 0;
    ResetTable();
    if (!formFirst_) return;
    int first = 0, last = 0;
    for (int r = formFirst_; r <= formLast_; ++r) {
      const TFastRepRow& row = g_.RepRow(r);
      if (InForm(row) && SameText(row.cloneset, name) && row.clone_no > 1) {
        if (!first) first = r;
        last = r;
      }
    }
    if (first) {
      Delete(first, last);
      index_.clear();
    }
    for (int r = formFirst_; r <= formLast_; ++r) {
      TFastRepRow& row = g_.RepRow(r);
      if (!InForm(row) || !SameText(row.cloneset, name)) continue;
      if (!cloneFirst_) cloneFirst_ = r;
      cloneLast_ = r;
      row.clone_no = 1;
    }
  }

  void OpenClone(int k) override {
    ResetTable();
    if (!cloneFirst_) return;
    if (g_.RepRow(cloneFirst_).clone_no != k) {
      const int at = cloneLast_ + 1;
      int n = g_.CopyRows(cloneFirst_, cloneLast_, at, true);
      Inserted(at, n);
      cloneFirst_ = at;
      cloneLast_ = at + n - 1;
      for (int r = cloneFirst_; r <= cloneLast_; ++r) g_.RepRow(r).clone_no = k;
    } else if (k == 1) {
      for (TFastRange* range : g_.RangesAnchoredIn(cloneFirst_, cloneLast_)) {
        auto* c = dynamic_cast<TFastRepRange*>(range);
        if (c && c->IsValueCell() && g_.RepRow(c->rect.top).type == rtCloneParams) g_.ClearCell(*c);
      }
    }
  }

  void OpenTable(const std::string& name) override {
    ResetTable();
    int from = formFirst_, to = formLast_;
    if (clonesetOpen_) from = cloneFirst_, to = cloneLast_;
    if (!from) return;
    int first = 0, last = 0;
    for (int r = from; r <= to; ++r) {
      const TFastRepRow& row = g_.RepRow(r);
      if (InForm(row) && SameText(row.table, name) && row.type == rtListLine && row.line_no > 1) {
        if (!first) first = r;
        last = r;
      }
    }
    if (first) {
      Delete(first, last);
      index_.clear();
      to -= last - first + 1;
    }
    for (int r = from; r <= to; ++r) {
      TFastRepRow& row = g_.RepRow(r);
      if (!InForm(row) || !SameText(row.table, name)) continue;
      if (row.type == rtListLine) {
        row.line_no = 1;
        if (!listFirst_) listFirst_ = r;
        listLast_ = r;
      }
      if (row.type != rtCloneParams) IndexRows(r, r);
    }
  }

  void SetParam(const std::string& name, const std::string& value) override {
    if (!cloneFirst_) return;
    for (TFastRange* range : g_.RangesAnchoredIn(cloneFirst_, cloneLast_)) {
      auto* c = dynamic_cast<TFastRepRange*>(range);
      if (c && g_.RepRow(c->rect.top).type == rtCloneParams && c->param == name) {
        g_.SetValue(*c, value);
        return;
      }
    }
  }

  void SetCell(int line, int column, const std::string& value) override {
    auto hit = index_.find({line, column});
    if (hit == index_.end() && listFirst_ && line >= 1 && line <= kMaxListLines) {
      if (g_.RepRow(listLast_).line_no < line) Grow(line);
      hit = index_.find({line, column});
    }
    if (hit == index_.end()) return;
    for (TFastRepRange* c : hit->second) {
      if (line > usedLines_ && g_.RepRow(c->rect.top).type == rtListLine) usedLines_ = line;
      g_.SetValue(*c, value);
    }
  }

  void CloseCloneset() override {
    clonesetOpen_ = false;
    cloneFirst_ = cloneLast_ = 0;
    ResetTable();
  }

  void DropClone() override {
    if (cloneFirst_) dropped_.push_back(&g_.Row(cloneFirst_));
  }

  void Finish() override {
    ResetTable();
    // Rows keep their identity while others are inserted or deleted.
    for (auto it = dropped_.rbegin(); it != dropped_.rend(); ++it) {
      for (int r = 1; r <= g_.MaxRow(); ++r)
        if (&g_.Row(r) == *it) {
          TUndoSuspension quiet(g_);
          g_.RowOperation(roDeleteClone, r, false);
          break;
        }
    }
    dropped_.clear();
  }

 private:
  bool InForm(const TFastRepRow& row) const { return SameText(row.form, form_); }

  void FindForm() {
    formFirst_ = formLast_ = 0;
    for (int r = 1; r <= g_.MaxRow(); ++r)
      if (InForm(g_.RepRow(r))) {
        if (!formFirst_) formFirst_ = r;
        formLast_ = r;
      }
  }

  void ResetTable() {
    TrimList();
    index_.clear();
    listFirst_ = listLast_ = 0;
    usedLines_ = 1;
  }

  // Deletes the lines grown ahead beyond the last one a value went to.
  void TrimList() {
    if (!listFirst_ || g_.RepRow(listLast_).line_no <= usedLines_) return;
    int from = listLast_;
    while (from > listFirst_ && g_.RepRow(from - 1).line_no > usedLines_) --from;
    const int last = listLast_;
    listLast_ = from - 1;
    Delete(from, last);
  }

  void IndexRows(int first, int last) {
    for (TFastRange* range : g_.RangesAnchoredIn(first, last)) {
      auto* c = dynamic_cast<TFastRepRange*>(range);
      if (!c || !c->IsBound()) continue;
      g_.ClearCell(*c);
      index_[{g_.CellLine(*c), c->col_id}].push_back(c);
    }
  }

  // Copies the list's last line behind it until line `line` exists. Lists
  // grow at least by as many lines as they have, so that reading a long
  // list costs a few insertions instead of one per line; what is not used
  // goes when the table ends.
  void Grow(int line) {
    auto [f, l] = g_.LineRows(listLast_);
    const int lastLine = g_.RepRow(l).line_no;
    const int times = std::min(std::max(line - lastLine, lastLine), kMaxListLines - lastLine);
    int n = g_.CopyRows(f, l, l + 1, false, false, times);
    Inserted(l + 1, n * times);
    for (int t = 0; t < times; ++t)
      for (int r = l + 1 + t * n; r <= l + (t + 1) * n; ++r) g_.RepRow(r).line_no = lastLine + 1 + t;
    listLast_ = l + n * times;
    IndexRows(l + 1, listLast_);
  }

  void Delete(int first, int last) {
    g_.DeleteRows(first, last);
    int n = last - first + 1;
    auto shift = [&](int& r) {
      if (r > last) r -= n;
      else if (r >= first) r = first - 1;  // never inside what was deleted
    };
    shift(formLast_);
    shift(cloneLast_);
  }

  void Inserted(int at, int n) {
    for (int* r : {&formLast_, &cloneLast_})
      if (*r >= at - 1 && *r) *r += n;
  }

  TFastRepGrid& g_;
  std::string form_, cloneset_;
  int formFirst_ = 0, formLast_ = 0;
  bool clonesetOpen_ = false;
  int cloneFirst_ = 0, cloneLast_ = 0;
  int listFirst_ = 0, listLast_ = 0;
  int usedLines_ = 1;  // highest line of the open list a value went to
  std::map<std::pair<int, int>, std::vector<TFastRepRange*>> index_;
  std::vector<TFastRow*> dropped_;
};

void TFastRepGrid::SetCloneFilter(const std::string& text) {
  clone_filter_ = TCloneFilter::Parse(text);
  TUpdateGuard update(*this);
  if (clone_filter_.IsSet() && !clone_filter_.value.empty()) {
    for (int r = 1; r <= MaxRow(); ++r) {
      TFastRepRow& row = RepRow(r);
      if (row.type == rtCloneParams)
        for (TFastRange* range : RangesAnchoredIn(r, r)) {
          auto* c = dynamic_cast<TFastRepRange*>(range);
          if (c && c->param == clone_filter_.name) {
            SetText(c, clone_filter_.value);
            c->SetStored("", false);
          }
        }
      if (row.cloneset.empty()) SetRowVisible(r, "0");
    }
  } else if (clone_filter_.IsSet()) {
    for (int r = 1; r <= MaxRow(); ++r)
      if (!RepRow(r).cloneset.empty()) SetRowVisible(r, "0");
  }
}

void TFastRepGrid::LoadData(TStream& input, bool reverse) {
  if (WorkMode() != wmWork) return;
  // Loading ends and recording resumes before the update ends and repaints.
  TUpdateGuard update(*this);
  TUndoSuspension quiet(*this);
  loading_ = true;
  struct Loading {
    bool& flag;
    ~Loading() { flag = false; }
  } loading{loading_};
  TRepGridSink sink(*this);
  TRepDataReader reader(sink, reverse, clone_filter_);
  struct Headers {
    TFastRepGrid& g;
    TRepDataReader& r;
    ~Headers() {
      if (r.RootName().empty()) return;
      // A file whose root is the form itself has no wrapper of its own.
      g.XMLHeaders = r.RootName() == "form" ? std::vector<std::string>{} : std::vector<std::string>{r.Header()};
      g.XMLFooters = r.RootName() == "form" ? std::vector<std::string>{} : std::vector<std::string>{r.Footer()};
    }
  } headers{*this, reader};
  ReadXml(input, reader, XmlErrors::Throw);
}

void TFastRepGrid::LoadDataFile(const std::string& path, bool reverse) {
  LoadRepDataFile(path, [&](TStream& in) { LoadData(in, reverse); });
}

}  // namespace vexa
