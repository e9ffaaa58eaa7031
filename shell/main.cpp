// repVexaBrowser: the report preparation workstation.
#include "shell/program.h"
#include "shell/uAsyncPlugProto.h"
#ifdef VEXA_HAVE_REPORT_WINDOW
#include "editor/window/find_form.h"
#include "editor/window/report_form.h"
#include "shell/BrowUnit.h"
#endif
#ifdef VEXA_HAVE_DICTIONARIES
#include "dicts/ui/dicts_program.h"
#endif

#include <unistd.h>

#include <QtGlobal>

int main(int argc, char** argv) {
  // The engine's sandbox cannot run for the super-user; it refuses to start
  // unless told so.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  vexa::RegisterVexaSchemes();
  return vexa::RunBrowserProgram(argc, argv, [] {
#ifdef VEXA_HAVE_REPORT_WINDOW
    vexa::CreateSearchWindow();
    // A cell's formula and dependants pages open in the program's own
    // browser windows, the cell's coordinates as their data string.
    vexa::TReportForm::OpenPageHook = [](const std::string& address, const std::string& argument) {
      vexa::OpenBrowserWindow(QString::fromStdString(address), argument, vexa::bwShow, nullptr);
    };
#endif
#ifdef VEXA_HAVE_DICTIONARIES
    vexa::InstallDictionaries();
#endif
  });
}
