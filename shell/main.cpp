// repVexaBrowser: the report preparation workstation.
#include "shell/program.h"
#include "shell/uAsyncPlugProto.h"
#ifdef VEXA_HAVE_REPORT_WINDOW
#include "editor/window/find_form.h"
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
#endif
#ifdef VEXA_HAVE_DICTIONARIES
    vexa::InstallDictionaries();
#endif
  });
}
