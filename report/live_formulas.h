#pragma once
// TLiveFormulas: the formulas of a report form calculated while the user
// types, with the engine and the grid formulas the batch calculation uses
// (`vexa calc`, the formulas object), so that a total shown in the window is
// the total a calculation of the saved file gives.
//
// Start builds the engine's store from what the grid shows (each form of the
// grid as its data file would be written) and from the data files of the
// other forms the formulas read, then reads the template's formulas over it.
// After that a value the user sets (ValueSet) goes into the store and only
// the formulas that depend on its cell are computed again (the engine's
// incremental recalculation); every value a formula changes is written back
// into its grid cell (TFastRepGrid::SetComputedValue: no undo entry, marked
// computed). Structural changes (lines and clones added or deleted, sorting,
// undo) are not followed cell by cell: the owner starts again.
//
// Threads: one (the user-interface thread). The grid must outlive the
// object; the cells the object holds are those of the last Start.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/stream.h"
#include "editor/reportgrid/fastrepgrids.h"

namespace vexa {

class TRepGridFormulas;
struct TStorageCoord;

class TLiveFormulas {
 public:
  explicit TLiveFormulas(TFastRepGrid& grid);
  ~TLiveFormulas();
  TLiveFormulas(const TLiveFormulas&) = delete;
  TLiveFormulas& operator=(const TLiveFormulas&) = delete;

  // The data file of another form the formulas read (the data place's
  // FORM.vrk), or null when there is none.
  using TReadForm = std::function<TStreamPtr(const std::string& form)>;
  // Sets the engine up anew from the grid, the other forms (`readForm`,
  // reversed text when `reverse`) and the formulas of the template text
  // `templateText` named `templateName`. `calculate`: then computes every
  // formula of the forms the grid shows and shows what changed.
  // `showErrors`: a formula with a syntax error is shown in a message box
  // (as the batch calculation shows it), else skipped silently. Returns
  // whether the template has formulas at all; without any, nothing is kept.
  bool Start(const std::string& templateName, const std::string& templateText, const TReadForm& readForm,
             bool reverse, bool calculate, bool showErrors = true);
  // Drops the engine and the cell index; the grid keeps its values.
  void Stop();
  bool Running() const { return formulas_ != nullptr; }

  // After the grid set `cell` (OnValueSet): the store takes its stored
  // value and the formulas depending on it are computed. False when the
  // change cannot be followed cell by cell (a clone parameter, a list line
  // or clone the store has not seen): the owner starts again.
  bool ValueSet(const TFastRepRange& cell);

  // Grid cells changed by the last Start or ValueSet.
  size_t LastChanged() const { return changed_; }
  size_t FormulaCount() const;

 private:
  void Show(const TStorageCoord& cell, const std::string& value);

  TFastRepGrid& grid_;
  std::unique_ptr<TRepGridFormulas> formulas_;
  // The grid's value cells by their data coordinates (CellKey).
  std::unordered_map<std::string, TFastRepRange*> cells_;
  size_t changed_ = 0;
};

// Removes the computed marks of every cell (after a save: the file holds
// the values now).
void ClearComputedMarks(TFastRepGrid& grid);

}  // namespace vexa
