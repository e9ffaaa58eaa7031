#pragma once
// TFastRepGrid: a grid template turned into a fillable report form. Template
// rows carry data coordinates (form, clone set, clone number, table, line),
// template cells a cell type and a column; together they bind every input
// cell to one value of the report data. The grid holds the values while a
// form is edited.
//
// This unit holds the report row, range and style classes with their
// template attributes, the grid's template elements (default form, value
// lists, part names, dictionaries), the values of cells (stored value,
// display text) and the writing of data files from the grid's cells.
//
// Ownership and threads as for TFastGrid: single-threaded; rows, ranges and
// styles are owned by the grid.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/stream.h"
#include "base/utf8.h"
#include "editor/model/fastgrids.h"
#include "editor/reportgrid/rep_conditions.h"
#include "editor/reportgrid/rep_row_operations.h"
#include "editor/reportgrid/rep_value_lists.h"
#include "template/template_types.h"

namespace vexa {

enum TWorkMode { wmDesign, wmReferences, wmWork, wmPeriods, wmSvods };

class TFastRepStyle : public TFastStyle {
 public:
  explicit TFastRepStyle(int ppi) : TFastStyle(ppi) {}
  std::unique_ptr<TFastStyle> Clone() const override;
  bool Equals(const TFastStyle& other) const override;
  void Assign(const TFastStyle& other) override;
  void ApplyChanges(const TFastStyle& before, const TFastStyle& after) override;
  void WriteAttributes(TTemplateTag& tag, const TFastStyle& fresh) const override;
  void ReadAttributes(const XmlAttributes& attrs) override;

  // The format in force: the style's own, or the type's default.
  std::string EffectiveFormat() const;

  int type = 0;
  std::string format;  // empty: the type's default
  bool autosize = false;
};

class TFastRepRow : public TFastRow {
 public:
  std::unique_ptr<TFastRow> Clone() const override { return std::make_unique<TFastRepRow>(*this); }
  void CopyAttributesFrom(const TFastRow& source, bool withPageBreak) override;
  void WriteAttributes(TTemplateTag& tag) const override;
  void ReadAttributes(const XmlAttributes& attrs, bool reportAttributes) override;
  // Added list lines and rows of added clones are not part of the template.
  bool BelongsToTemplate() const override;
  // The report fields of `source` (form, clone set, table, type, numbers, keys).
  void CopyReportFields(const TFastRepRow& source);

  std::string form, cloneset, table;
  int type = rtPlain;
  int clone_no = 1;
  int line_no = 1;
  std::string sortby, groupby, sumcols;
  bool hat = false;
  int auto_height = 0;
};

class TFastRepRange : public TFastRange {
 public:
  using TFastRange::TFastRange;
  std::unique_ptr<TFastRange> Clone() const override { return std::make_unique<TFastRepRange>(*this); }
  void WriteReportAttributes(TTemplateTag& tag) const override;
  void ReadReportAttributes(const XmlAttributes& attrs) override;
  bool HasReportAttributes() const override;
  std::string TemplateText(bool snapshot) const override;
  // The clipboard carries stored values, not the texts a dictionary shows.
  std::string ClipboardValue() const override { return Stored(); }

  int CellType() const;
  const TFastRepStyle* RepStyle() const;
  // Value cells are edited and looked at by the emptiness tests.
  bool IsValueCell() const;
  bool IsBound() const;
  // A value cell, or a cell whose marker contains "@".
  bool TakesPartInSaving() const;

  int line_id = 0;
  int col_id = 0;
  std::string param, list, dict_map = "@", commands, marker, line_marker;
  bool donotsave = false;
  std::string formula, condition_prefix, svod_marker;
  bool required = false;
  int text_up_limit = 0, text_down_limit = 0;

  // The value as saved: the text shown unless a dictionary map stored
  // another value. Both travel in undo snapshots (attributes `stored` and
  // `invalid`), so undo restores them exactly.
  const std::string& Stored() const { return stored_ ? *stored_ : text; }
  void SetStored(std::string value, bool differs) {
    if (differs) stored_ = std::move(value); else stored_.reset();
  }
  bool invalid = false;  // the last value failed validation
  // The window computed this value from the form's formulas since the data
  // were read or saved (SetComputedValue); shown with a mark on screen.
  bool computed = false;

 private:
  std::optional<std::string> stored_;
};

// A dictionary named by the template (`dicts`).
struct TDictionaryEntry {
  std::string name, filename, key1ref, key2ref, key3ref;
};

class TFastRepGrid : public TFastGrid {
 public:
  explicit TFastRepGrid(const IScreenMetrics* screen = nullptr);

  TWorkMode WorkMode() const { return work_mode_; }
  void SetWorkMode(TWorkMode mode);
  bool ReadOnly = false;

  std::vector<std::string> XMLHeaders{"<root>"};
  std::vector<std::string> XMLFooters{"</root>"};
  TRepValueLists Lists;
  std::vector<TDictionaryEntry> Dictionaries;
  std::string DefaultPeriod;  // DD.MM.YYYY, today by default
  std::string DefaultFormId;  // the template's `default_form`
  TConditionList Conditions;

  std::function<void(TFastRepGrid&, std::string&)> OnGetXMLHeader, OnGetXMLFooter;

  TFastRepRow& RepRow(int row) { return static_cast<TFastRepRow&>(Row(row)); }
  const TFastRepRow& RepRow(int row) const { return static_cast<const TFastRepRow&>(Row(row)); }

  // The template's default form, or the form found on most rows (the first
  // one on a tie).
  std::string DefaultForm() const;
  // name=value captions with the defaults filled in: "form" -> "Форма №" +
  // default form, each table of the default form -> "Раздел " + table.
  std::vector<std::string> PartNames() const;
  void SetPartNames(std::vector<std::string> lines) { part_names_ = std::move(lines); }
  // prefix + form + suffix for every other form (each once), then the
  // default form's.
  void FormFileNames(const std::string& prefix, const std::string& suffix,
                     std::vector<std::string>& list) const;

  const TCloneFilter& CloneFilter() const { return clone_filter_; }
  // The data line of a cell: the row's line number in list rows, otherwise
  // the cell's line id.
  int CellLine(const TFastRepRange& cell) const;
  // The value as saved: the line number for "lineNo", padded decimals for
  // float types, otherwise the stored value.
  std::string StoredValue(const TFastRepRange& cell) const;
  // The text painted for the cell in the current mode.
  std::string DisplayText(const TFastRepRange& cell) const;
  // True when any value cell has a value (cells with `param` left out on
  // request).
  bool HasData(bool ignoreParameters) const;

  // ---- values
  // Sets a cell's value as the user or a script does (see rep_set_value.cpp).
  // Outside work mode the text is stored with CR removed and LF as CR LF.
  // Nothing happens on a read-only grid unless data are being loaded.
  void SetValue(TFastRepRange& cell, const std::string& input);
  // "YesNo" and the template's lists are served by the grid; other names by
  // the dictionaries supplied through OnLoadDictionary, then by the registry.
  IDictionary* GetDictionary(const std::string& name);
  // Supplies dictionaries the grid cannot resolve itself, for every list of
  // an "edit" cell (type 9); the grid owns what it returns.
  std::function<std::unique_ptr<IDictionary>(TFastRepGrid&, const std::string& name)> OnLoadDictionary;
  void LoadDictionaries();
  std::function<void(TFastRepGrid&)> OnDataChange;
  // After SetValue changed one cell's value (the user's or a script's, and
  // each cell a dictionary fills in), before OnDataChange; never while data
  // are read. Other changes (clearing, row operations, undo) report only
  // OnDataChange.
  std::function<void(TFastRepGrid&, TFastRepRange&)> OnValueSet;
  // Sets a value computed from the form's formulas as reading a data file
  // would (no undo entry, no change events, no dictionary lookup) and marks
  // the cell computed.
  void SetComputedValue(TFastRepRange& cell, const std::string& value);
  // Formula cells hold what their formulas compute: the user may not type
  // into them (the window sets it while it calculates formulas live).
  bool FormulasComputed = false;
  bool Loading() const { return loading_; }

  // ---- reading data
  // Reads a data file into the grid (work mode only). Undo logging is
  // suspended, no data-change event fires. A malformed file stops with the
  // parser's error (EXmlParseError) after keeping the values read so far;
  // the clean-up (loading flag, undo logging, painting) always runs.
  void LoadData(TStream& input, bool reverse);
  // Does nothing when the file does not exist or cannot be opened.
  void LoadDataFile(const std::string& path, bool reverse);
  void SetCloneFilter(const std::string& text);

  // ---- rows and commands (see rep_commands.cpp)
  // The rows of the line, list, clone or clone set of a row: first..last.
  std::pair<int, int> LineRows(int row) const;
  std::pair<int, int> ListRows(int row) const;
  std::pair<int, int> CloneRows(int row) const;
  std::pair<int, int> ClonesetRows(int row) const;
  // Adds d to the line numbers from `row` on (same list), recording ULN.
  void ShiftLineNumbers(int row, int d);
  // Adds d to the clone numbers from `row` on (same form and clone set),
  // recording UCN.
  void ShiftCloneNumbers(int row, int d);
  // Copies rows first..last (attributes and cells, values emptied except
  // static text and buttons) in front of row `at`, `times` times in a row.
  // Returns the number of rows of one copy.
  int CopyRows(int first, int last, int at, bool onlyFirstListLines, bool keepValues = false, int times = 1);
  // Empties every bound cell anchored in rows first..last.
  void ClearRows(int first, int last);
  void ClearCell(TFastRepRange& cell);
  // Sorts lists and clones that have sort keys.
  void AutoSort();
  // The row operations a row allows: bit n for operation n
  // (rep_row_operations.h); 0 on a read-only grid.
  int CommandMask(int row) const;
  // Runs a row operation (a TRowOperation, or its number as scripts pass it)
  // on a row as one undo group, then notifies OnDataChange. False, with
  // nothing changed, when the number names no operation or the row does not
  // allow it (`checked` false: run it whatever the mask says, as reading data
  // does when it drops clones). An exception from inside leaves the grid out
  // of update mode and the group closed over what was done.
  bool RowOperation(int op, int row, bool checked = true);
  // Runs a command by name on the cell's row or column; other names go to
  // OnCommand.
  void ExecuteCommand(const std::string& command, const TFastRepRange& cell);
  std::function<void(TFastRepGrid&, const TFastRepRange&, const std::string&)> OnCommand;
  bool UndoCustom(const TUndoEntry& entry) override;

  // ---- parts of the form (see rep_parts.cpp)
  // Clears the matching part of the data: "*" matches any form, clone set
  // or table, clone number 0 any clone. One undo group.
  void ClearData(const std::string& form, const std::string& cloneset, const std::string& table, int cloneNo);
  // Hides every row of each (form, clone set, table) group whose value cells
  // are all empty; every row when the grid holds no value at all.
  void HideEmptyParts();
  // Calls OnProcessCells for every cell anchored in the rectangle, row by
  // row, until the handler sets its stop flag.
  std::function<void(TFastRepGrid&, int row, int index, bool& stop, void* argument, TFastRepRange& cell)>
      OnProcessCells;
  void ProcessCells(const TGridRect& rect, void* argument);
  // Whether the user may edit the cell in work mode: a value cell, not in a
  // clone parameter row while a clone filter is set, and a grid that is not
  // read-only (a read-only grid still opens "edit" cells).
  bool CanEditCell(const TFastRepRange& cell) const;
  // Why the user may not edit a value cell, in the words the status bar
  // shows; empty when the cell is no value cell or may be edited.
  std::string EditRefusal(const TFastRepRange& cell) const;
  // The hint over a cell, by the hint options; empty when there is none.
  bool RefHints = true, FormulaHints = true;
  // Options of the look in work mode: formula triangles, and the value-cell
  // and style colours (without them value cells are light grey and styles
  // keep no fill).
  bool MarkFormulas = true, Background = true;
  std::string CellHint(const TFastRepRange& cell) const;
  // The caption=command pairs of a button cell ("caption=command;..." with a
  // pair without "=" used as both).
  static std::vector<std::pair<std::string, std::string>> ButtonCommands(const TFastRepRange& cell);
  // "edit" cells are tested against their dictionary once shown: a value
  // that Lookup on field 1 does not find marks the cell invalid.
  void VerifyEditCells();
  // Automatic heights: the tallest text of the autosize cells of each row
  // from `fromRow` to `toRow` (0: the last row), measured through `metrics`;
  // in work mode a row is at least that tall.
  void RecomputeAutoHeights(const ITextMetrics& metrics, int fromRow = 1, int toRow = 0);
  // The text measurement used when a value is set in an autosize cell (not
  // owned; the window sets one measuring with real fonts). Without it heights
  // change only through RecomputeAutoHeights.
  void SetTextMetrics(const ITextMetrics* metrics) { textMetrics_ = metrics; }
  int RowHeight(int row) const override;
  // Prepares the grid for printing from a task text: the template, data
  // files, "R" (reverse) and "X" (hide empty parts), separated by ",".
  // Throws when the template cannot be read; a data file that fails is
  // skipped.
  void PreparePrintTask(const std::string& task);
  std::function<void(TFastRepGrid&)> OnBeforePrint;

  // Writes the grid's data: `existing` (the file's current content, or null)
  // keeps what the grid does not show; a non-empty form filter writes only
  // that form. Returns the file's bytes.
  std::string SaveData(TStream* existing, const std::string& formFilter, bool reverse);
  // Saves to a local file safely; a failed save leaves the old file intact.
  void SaveDataFile(const std::string& path, bool reverse, const std::string& formFilter);

  // Row visibility in work mode: "1", "0" or conditions (rep_conditions.h).
  bool IsRowShown(int row) const override;
  // Print 2: printed only when a value cell of the row has a value.
  bool IsRowPrinted(int row) const override;
  bool IsRepeatedHeaderRow(int row) const override;
  // After a row whose next row is bound elsewhere (version 1, except between
  // list rows of one clone), or at a section-end row (version 2).
  bool EndsSection(int row) const override;
  bool RowHasValue(int row) const;

  // The look of a cell in the current mode: formatted text, value-cell and
  // invalid colours, and the marks of the mode (see TCellLook).
  TCellLook CellLook(const TFastRange& range) const override;
  // Work mode: sets values of the cells the user may edit from `at` on, as
  // one undo group, then notifies OnDataChange; refused (false) on a
  // read-only grid or when `at` is no editable value cell. Design mode pastes
  // texts as the base grid does; the other modes take nothing.
  bool PasteText(TGridCell at, const std::string& text) override;
  // Work mode: empties the editable value cells anchored in the rectangle
  // (one undo group); design mode clears the template's cells.
  void ClearContent(const TGridRect& rect) override;
  // The cells' stored values, TAB between columns, CR LF after each row, and
  // a single space at the end (the report window's own copy command).
  std::string CopyCellsText(const TGridRect& rect) const;

  // Template hooks.
  void WriteTemplateExtras(std::string& out) const override;
  std::unique_ptr<TFastRow> NewRow() const override;
  std::unique_ptr<TFastRange> NewRange(const TGridRect& rect) const override;
  std::unique_ptr<TFastStyle> NewStyle() const override;
  std::unique_ptr<TFastTemplateReader> NewTemplateReader(TGridCell target, unsigned options) override;

  // Clears the template and everything the report grid keeps.
  void ClearReport();

  // A copy with the template's elements, the values, the work mode and the
  // look options (see TFastGrid::Clone). Not copied besides the base's: the
  // loaded dictionaries (loaded again on demand), the text measurement and
  // the handlers.
  std::unique_ptr<TFastGrid> Clone() const override;

 private:
  friend class TRepTemplateReader;
  friend class TRepGridSink;
  TFastRepRange* FindMappedCell(const TFastRepRange& cell, const struct TMapTarget& target);
  std::vector<std::string> part_names_;
  std::map<std::string, std::unique_ptr<IDictionary>, TextLess> loaded_dicts_;
  bool loading_ = false;
  bool setting_ = false;
  const ITextMetrics* textMetrics_ = nullptr;
  TWorkMode work_mode_ = wmDesign;
  TCloneFilter clone_filter_;
};

// The report range anchored at a cell, or null.
TFastRepRange* RepRangeAt(const TFastGrid& grid, int col, int row);

}  // namespace vexa
