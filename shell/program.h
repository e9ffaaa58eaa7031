#pragma once
// The program's start and main loop, as a function the executable and the
// tests share: parse the command line, register modules, set up the
// browser profile and the "vexafs:" scheme, open the main window on the
// start address and run until it closes.

namespace vexa {

// Runs the program; returns its exit status. Call RegisterVexaSchemes()
// before creating the QApplication. The program is composed (composition.h)
// once the application and its services exist, before the main window.
int RunBrowserProgram(int argc, char** argv);

}  // namespace vexa
