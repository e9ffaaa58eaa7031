#pragma once
// The headless script host behind "vexa script": runs a JavaScript file in an
// embedded engine whose global createObject(name) is the object factory.
// Objects appear as JavaScript objects: their members are called
// synchronously through dispatch, names match without regard to case,
// properties are read and written as properties, a failed call throws an
// Error whose message is the object's message text (and whose `number` is
// the code), and script functions passed to objects are called back
// synchronously with their results handed to the object.
//
// Globals besides createObject: print(...) writes its arguments separated by
// blanks and a line end to standard output; `arguments` holds the script's
// arguments as strings; exit(status) ends the script with that status.
//
// Runs on the thread that calls it; needs a QCoreApplication. `vexa script`
// runs it in a QGuiApplication on the offscreen platform, so that scripts
// print (pages are drawn with fonts) without a display.

#include <iosfwd>
#include <string>
#include <vector>

namespace vexa {

// Exit statuses of a script run.
inline constexpr int kScriptOk = 0;
inline constexpr int kScriptFailed = 1;     // an uncaught exception
inline constexpr int kScriptNotFound = 2;  // the file cannot be read

// Runs the script file `path` with `args`. print() goes to `out`; the
// message of an uncaught exception ("file:line: message") goes to `err`.
// Returns 0, the status given to exit(), kScriptFailed or kScriptNotFound.
int RunScriptFile(const std::string& path, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err);

}  // namespace vexa
