#pragma once
// TRepGridFormulas: the formulas written into form templates, made live in
// the formula engine, with the data files they read and write.
//
// It keeps two stores: the formula texts (every formula at its target cell,
// clone 1, and per form a "deps" table whose column 1 lists the templates
// holding formulas that write into that form) and the data the engine
// computes over. Data files are reloaded when their file changes on disk;
// a reloaded form gets its formulas rebuilt against the fresh data.
//
// One instance serves the whole process (Shared); it lives until the
// program ends. User-interface thread only.
// Failure: a formula with a syntax error is shown in a message box (through
// UiServices) and skipped; missing templates and data files are skipped;
// errors while saving propagate to the caller.

#include <map>
#include <string>
#include <vector>

#include "base/stream.h"
#include "data/RepDatas_classic.h"
#include "formulas/IngFormulas.h"

namespace vexa {

class TRepGridFormulas {
 public:
  TRepGridFormulas();
  TRepGridFormulas(const TRepGridFormulas&) = delete;
  TRepGridFormulas& operator=(const TRepGridFormulas&) = delete;

  // The instance of this process, created on first use.
  static TRepGridFormulas& Shared();

  // Where templates are found: empty (names are local paths), a compiled-help
  // container (names are entries inside it) or a folder.
  std::string FormulaFilePlace;
  // Templates whose formulas are loaded (once: later changes have no effect
  // after the first loading).
  std::vector<std::string> FormulaFileNames;
  bool Reverse = false;
  int Tag = 0;
  // Whether a formula with a syntax error is shown in a message box (a
  // report window reading its template again shows it only the first time).
  bool ShowFormulaErrors = true;

  const std::string& DataFilePlace() const { return dataFilePlace_; }
  // A different folder empties the data store and the list of loaded files.
  void SetDataFilePlace(const std::string& folder);
  // When set, calculated values go to the handler instead of the data store.
  void SetOnCalculate(TFormulaNotifyProc handler) { engine_.OnCalculate = std::move(handler); }

  // Loads the templates if needed, (re)loads the data files of Form and of
  // every form its formulas read, rebuilds the formulas of reloaded forms and
  // calculates Form's table Part ("*" all tables, "" the unnamed table).
  void Calculate(const std::string& Form, const std::string& Part);
  // Loads Folder + Form + ".vrk" unless loaded with the same file state;
  // true when it (re)loaded.
  bool LoadData(const std::string& Form, const std::string& Folder, bool Reverse);
  void SaveData(const std::string& Form, const std::string& Folder, const std::string& XMLHeader,
                const std::string& XMLFooter, bool Reverse);
  void DependsOn(const std::string& Form, const std::string& Part, std::vector<std::string>& list);
  void DependentCells(const std::string& Form, const std::string& Cloneset, std::vector<std::string>& list, int Col,
                      int Line, const std::string& Table);
  std::string GetFormula(const std::string& Form, const std::string& Cloneset, const std::string& Table, int Line,
                         int Col);

  TDataStorage& Data() { return data_; }
  TIngFormulas& Engine() { return engine_; }
  // Reads the formulas of one template (exposed for the reader's tests).
  void ReadTemplate(const std::string& name, bool bookkeeping);
  // Reads the formulas of the template text `text`, known as `name`, that
  // the caller has in hand (a report window read it through the address
  // layer); as ReadTemplate otherwise.
  void ReadTemplate(const std::string& name, TStream& text, bool bookkeeping);

 private:
  struct FileState {
    int64_t mtimeNs = -1;
    int64_t ctimeNs = -1;
    int64_t size = -1;
    uint64_t inode = 0;
    bool operator==(const FileState&) const = default;
  };
  static FileState StateOf(const std::string& path);
  static std::string DataPath(const std::string& folder, const std::string& form);
  void EnsureFormulasLoaded();
  friend class TGridFormulaReader;
  void AddTemplateFormula(const std::string& templateName, bool bookkeeping, const std::string& form,
                          const std::string& cloneset, const std::string& table, bool isList,
                          const std::string& lineId, const std::string& colId, int decimals,
                          const std::string& formula);

  std::string dataFilePlace_;
  TDataStorage texts_;
  TDataStorage data_;
  TIngFormulas engine_;
  std::map<std::string, FileState> loaded_;
  bool formulasLoaded_ = false;
};

// The functions the program registers in its formula engine.
std::string FormulaRound(const std::string& value);
std::string FormulaRound2(const std::string& value);

}  // namespace vexa
