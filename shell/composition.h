#pragma once
// The program's one composition root: what the workstation's windows and
// automation objects are built with. RunBrowserProgram calls ComposeProgram
// once; the page tests call it too, so that they run the program as built.

#include "base/page_windows.h"

namespace vexa {

// Pages opened in the program's browser windows (OpenBrowserWindow).
IPageWindows& ProgramPageWindows();

// Registers the automation classes (the built-in ones, and `vexaReport`
// with the program's page windows) and creates the hidden windows the
// others share: the find dialog, the code editor and the list dialog. Call
// once, after the application object and the user-interface services
// exist, before the first window opens.
void ComposeProgram();

}  // namespace vexa
