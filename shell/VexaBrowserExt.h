#pragma once
// The page's external object (class TVexaBrowser, interface IVexaBrowser):
// one per browser window, handed to every trusted page of that window as
// window.external. Through it a page creates the service objects, prints,
// adds menu and context-menu items, opens windows and dialogs, exchanges a
// data string with its opener, runs scripts, starts program instances, asks
// for files, and closes or restarts the program.
//
// The object holds its window weakly: once the window is gone, members that
// need it fail with a clear message. Threads: the user-interface thread.

#include <QPointer>

#include "frame/automation.h"

class QTimer;

namespace vexa {

class TVexaBrowserForm;

class TVexaBrowser : public AutomationObject {
 public:
  explicit TVexaBrowser(TVexaBrowserForm* form);
  ~TVexaBrowser() override;

  TVexaBrowserForm* Form() const { return form_; }
  // The process-wide counter behind `generator`.
  static int32_t NextGenerator();
  static void ResetGenerator();

 private:
  TVexaBrowserForm& FormOrThrow() const;
  void StartDelayTimer(int32_t delaySeconds, bool restart);
  // The members, by what they reach.
  void BindServices();
  void BindPrinting();
  void BindMenusAndProcedures();
  void BindWindows();
  void BindProgram();

  QPointer<TVexaBrowserForm> form_;
  QPointer<QTimer> delayTimer_;
};

}  // namespace vexa
