// repVexaBrowser: the report preparation workstation.
#include <unistd.h>

#include <QtGlobal>

#include "shell/program.h"
#include "shell/uAsyncPlugProto.h"

int main(int argc, char** argv) {
  // The engine's sandbox cannot run for the super-user; it refuses to start
  // unless told so.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  vexa::RegisterVexaSchemes();
  return vexa::RunBrowserProgram(argc, argv);
}
