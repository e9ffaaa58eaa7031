#pragma once
// vexaTests: the automation object through which page scripts configure and
// run validation tests and receive the error file. Each object owns one
// TRepTests runner; its error, completion, termination and external-function
// events are wired to the object.
//
// Progress: a non-empty ProgressCaption shows the shared progress dialog
// (one slot per object) while data and tests load and while the tests run;
// cancelling it terminates the run.
//
// Callbacks: onExternal and onMultytest hold script functions and are called
// synchronously on the calling thread. printHTML hands its text to the
// "HTMLPreview" class of an "xvexa" plug-in module through IHTMLPreview.
//
// Threads: the user-interface thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "base/progress.h"
#include "frame/automation.h"
#include "frame/com_base.h"
#include "relations/RepTests.h"

namespace vexa {

// {49907CD3-C6EC-4DD6-91B7-8020FF989D34}: what the "HTMLPreview" class of a
// plug-in module implements for printHTML.
inline constexpr Guid kIIDHTMLPreview = {0x49907CD3, 0xC6EC, 0x4DD6, {0x91, 0xB7, 0x80, 0x20, 0xFF, 0x98, 0x9D, 0x34}};

class IHTMLPreview : public IVexaUnknown {
 public:
  // Shows or prints the HTML text (UTF-8). A failure code is reported to the
  // script as an error.
  virtual HResult PrintHTML(const char* html) = 0;
};

class TvexaTests : public AutomationObject {
 public:
  TvexaTests();
  TRepTests& Runner() { return *runner_; }

 private:
  void WireEvents();
  void LoadProgress(int kind, const std::string& file, int count, int progress);
  void TestProgress(const std::string& form, const std::string& relNo, int64_t count, int64_t progress);
  void CloseProgress();
  void PrintHTML(const std::string& data);

  std::unique_ptr<TRepTests> runner_;
  std::string progressCaption_;
  int32_t errors_ = 0;
  ScriptFunctionPtr onMultytest_;
  ScriptFunctionPtr onExternal_;
  ProgressSlot progress_;
};

// Registers vexaTests with the object factory.
void RegisterRelationsAutomationClasses();

}  // namespace vexa
