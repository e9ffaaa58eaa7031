#pragma once
// vexaPrinting: the object through which page scripts print forms with their
// data as one document. Scripts add tasks (a template, data files, flags),
// set margins and page numbers or load them from the settings store, and
// call print: the page engine prepares the pages in the background and the
// preview opens (where the program has widgets). A pass counts as background
// work (ui_services.h) until it ends, so the script host of `vexa script`
// lets a script's pages be written before it ends.
//
// Threads: members run on the user-interface thread; the print grid is used
// by the engine's worker during a pass and by nothing else.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/ui_services.h"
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
  // Work under way while a pass runs (`print`); shared with the tasks that
  // the end of a pass posts, which look at it only while it exists.
  std::shared_ptr<std::unique_ptr<BackgroundWork>> passWork_;
};

void RegisterPrintingAutomationClasses();

}  // namespace vexa
