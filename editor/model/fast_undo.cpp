// The undo log of TFastGrid: recording, groups and undoing entries.
#include "editor/model/fastgrids.h"
#include "editor/model/grid_guards.h"

namespace vexa {

void TFastGrid::RecordUndo(TUndoEntry entry) {
  if (!Recording()) return;
  // A new change discards the entries that were undone.
  undo_.resize(static_cast<size_t>(undo_pos_ + 1));
  undo_.push_back(std::move(entry));
  undo_pos_ = static_cast<int>(undo_.size()) - 1;
}

void TFastGrid::RecordSnapshot(const std::string& code, const TGridRect& rect) {
  if (!Recording()) return;
  // Ranges reaching out of the rectangle are kept whole, so that undo can
  // clear and restore them.
  const TGridRect r = WidenToRanges(rect);
  TUndoEntry e{code, r.left, r.top, r.right, r.bottom};
  e.snapshot = TemplateText(r, true);
  RecordUndo(std::move(e));
}

void TFastGrid::BeginUndoGroup() { RecordUndo({kUndoGroupStart}); }

void TFastGrid::EndUndoGroup() {
  if (!Recording()) return;
  // An empty group leaves no trace.
  if (undo_pos_ >= 0 && undo_[undo_pos_].code == kUndoGroupStart) {
    undo_.resize(undo_pos_);
    --undo_pos_;
    return;
  }
  RecordUndo({kUndoGroupEnd});
}

void TFastGrid::Undo() {
  if (undo_pos_ < 0) return;
  TUndoSuspension quiet(*this);
  TUpdateGuard update(*this);
  if (undo_[undo_pos_].code != kUndoGroupEnd) {
    UndoOne(undo_[undo_pos_--]);
    return;
  }
  // Groups may nest: undo back to the start marker of this group.
  int depth = 0;
  for (; undo_pos_ >= 0; --undo_pos_) {
    const TUndoEntry& e = undo_[undo_pos_];
    if (e.code == kUndoGroupEnd) {
      ++depth;
    } else if (e.code == kUndoGroupStart) {
      if (--depth == 0) {
        --undo_pos_;
        return;
      }
    } else {
      UndoOne(e);
    }
  }
}

void TFastGrid::UndoOne(const TUndoEntry& e) {
  const std::string& c = e.code;
  if (c == "RD") {
    InsertRowsRaw(e.a, e.b);
    // The re-inserted rows start as fresh rows; the snapshot gives them back
    // the attributes they had.
    auto fresh = NewRow();
    for (int r = e.a; r < e.a + e.b && r <= MaxRow(); ++r) {
      Row(r).CopyAttributesFrom(*fresh, false);
      Row(r).page_break = pbNone;
      row_headers_.SetLevel(r, 0);
    }
    ClearRect({1, e.c, MaxCol(), e.d});
    LoadSnapshot(e.snapshot);
  } else if (c == "CD") {
    InsertColsRaw(e.a, e.b);
    ClearRect({e.c, 1, e.d, MaxRow()});
    LoadSnapshot(e.snapshot);
  } else if (c == "RI") {
    DeleteRows(e.a, e.b);
  } else if (c == "CI") {
    DeleteCols(e.a, e.b);
  } else if (c == "CW") {
    SetColWidth(e.a, e.b);
  } else if (c == "RH") {
    SetRowHeight(e.a, e.b);
  } else if (c == "CV") {
    SetColVisible(e.a, e.b == 1);
  } else if (c == "RV") {
    if (e.b >= 1 && e.b <= MaxRow()) {
      auto fresh = NewRow();
      Row(e.b).CopyAttributesFrom(*fresh, false);
    }
    LoadSnapshot(e.snapshot);
  } else if (c == "CM" || c == "CS" || c == "RC" || c == "PR") {
    ClearRect({e.a, e.b, e.c, e.d});
    LoadSnapshot(e.snapshot);
  } else {
    UndoCustom(e);
  }
}

}  // namespace vexa
