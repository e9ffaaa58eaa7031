#pragma once
// vexaPrinting: the object through which page scripts print forms with their
// data as one document. Scripts add tasks (a template, data files, flags),
// set margins and page numbers or load them from the settings store, and
// call print: the page engine prepares the pages in the background and the
// preview opens (where the program has windows).
//
// Threads: members run on the user-interface thread; the print grid is used
// by the engine's worker during a pass and by nothing else.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/automation.h"
#include "printing/pages/fastprinting.h"
#include "printing/pages/grid_print.h"

namespace vexa {

class TvexaPrinting : public AutomationObject {
 public:
  // `pagesFolder` empty: the user's pages folder (the preview shows it).
  explicit TvexaPrinting(std::string pagesFolder = {});

  TFastPrinting& Engine() { return *engine_; }
  // The condition set as scripts left it.
  std::vector<std::string> ConditionSet() const;

  // The seven settings under "printing\" + key of the scripts' settings.
  void SaveConfiguration(const std::string& key);
  void LoadConfiguration(const std::string& key);

 protected:
  ~TvexaPrinting() override;

 private:
  // Binds the read and the write of a setting of the engine.
  template <typename T>
  void BindSetting(const char* name, T TPageSettings::*field);
  void ApplyConditions(TFastRepGrid& grid);
  std::unique_ptr<TFastPrinting> engine_;
  std::shared_ptr<TRepGridTaskProvider> provider_;
  mutable std::mutex conditionsMutex_;  // the worker reads the set per task
  std::vector<std::string> conditions_;
};

void RegisterPrintingAutomationClasses();

}  // namespace vexa
