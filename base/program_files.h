#pragma once
// Where a program of the workstation finds its own files: the demo
// application, read-only data such as template places named relative to
// the program, the plug-in modules, and the helper programs the tools start.
// One rule for every program, installed or run from a build:
//
//   installed   the executable lies in PREFIX/bin, PREFIX/sbin or
//               PREFIX/lib/vexa (the install folders the build was
//               configured with), and PREFIX/share/vexa or PREFIX/lib/vexa
//               exists:
//                 Data     PREFIX/share/vexa/
//                 Demo     PREFIX/share/vexa/examples/
//                 Modules  PREFIX/lib/vexa/   plug-in modules "xvexa*.so"
//                 Helpers  PREFIX/lib/vexa/   vexa-qt, vexa-excel, runner ...
//   build tree  anything else (a build folder, a copy of a program):
//                 Data, Modules, Helpers  the executable's own folder
//                 Demo     examples/ of the source tree it was built from
//
// PREFIX comes from the executable's own place, never from the prefix the
// build was configured with, so an installed tree unpacked anywhere (a
// scratch root, /usr/local, /opt/x/usr) finds its own files. The installed
// layout is tried first; a folder it names need not exist (a package that
// brings it may not be installed).

#include <string>
#include <string_view>

namespace vexa {

enum class TProgramFiles { Data, Demo, Modules, Helpers };

struct TProgramLayout {
  bool installed = false;
  std::string prefix;  // PREFIX with a trailing "/" when installed, else ""
  // Folders, each with a trailing "/".
  std::string data, demo, modules, helpers;

  const std::string& Folder(TProgramFiles what) const;
};

// The layout for an executable in `exeFolder` (a trailing "/" or not) of a
// build made from `sourceDir`. Reads the file system only to see whether
// PREFIX/share/vexa or PREFIX/lib/vexa exists.
TProgramLayout ProgramLayoutFor(std::string_view exeFolder, std::string_view sourceDir);

// The layout of the running program, worked out once (its place does not
// change while it runs).
const TProgramLayout& ProgramLayout();

// ProgramLayout().Folder(what).
const std::string& ProgramFilesFolder(TProgramFiles what);

}  // namespace vexa
