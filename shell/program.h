#pragma once
// The program's start and main loop, as a function the executable and the
// tests share: parse the command line, register modules, set up the
// browser profile and the "vexafs:" scheme, open the main window on the
// start address and run until it closes.

#include <functional>

namespace vexa {

// Runs the program; returns its exit status. Call RegisterVexaSchemes()
// before creating the QApplication. `atStart` runs once the application and
// its services exist, before the main window: the modules linked into the
// program create their hidden forms there (the find dialog, the code editor).
int RunBrowserProgram(int argc, char** argv, const std::function<void()>& atStart = {});

}  // namespace vexa
