#pragma once
// Showing a file to the user with the program the desktop opens it with.

#include <string>

namespace vexa {

// Opens `fileName` (when not empty) through UiServices::OpenWithProgram with
// `params`. With `deleteAfterwards` a background thread waits 10 seconds,
// then deletes the file as soon as no process holds it open any more,
// looking again every 300 ms while it exists. (On this system a file can be
// deleted while a viewer has it open; waiting until it is closed keeps the
// viewer's copy readable.) Returns what OpenWithProgram returned.
bool ShowFile(const std::string& fileName, const std::string& params, bool deleteAfterwards);

}  // namespace vexa
