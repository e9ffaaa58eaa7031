#pragma once
// The program's command line and what it makes of the start address.

#include <string>
#include <vector>

namespace vexa {

struct TProgramLayout;

struct TCommandLine {
  std::string startAddress;       // the first parameter, or the instruction page
  std::string iconFile;           // parameter 2 when it ends in ".ico" (any case)
  std::vector<std::string> modules;  // parameters from the second on ending in "dll"/"DLL"
  bool hidden = false;            // "HIDDEN" among the parameters
  bool registrationSwitch = false;  // REGSERVER / UNREGSERVER: end at once
  // "--link" before the parameters: the address was handed over by the
  // desktop (a "vexafs:" link clicked elsewhere), not chosen by the user's
  // configuration, so it opens only a server the machine trusts.
  bool fromLink = false;
};

// The switch of the desktop entry that offers the program for "vexafs:" links.
extern const char* const kLinkSwitch;

// The start address used without parameters when there is no demo to show.
extern const char* const kNoStartAddress;

// `args` without the program name; a leading kLinkSwitch is taken off and
// the parameters after it count from the first.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The address a program started without one opens (from the menu): the
// demo application's start page when `layout` holds it, else
// kNoStartAddress. The pages of an installed demo are read-only, so its
// results go to `installedOutput` (the page's "out" parameter); the demo of
// a build keeps its page's own default, the build's demo-output folder.
std::string StartAddressWithout(const TProgramLayout& layout, const std::string& installedOutput);
// StartAddressWithout for this program (base/program_files.h), an installed
// demo writing into "vexa/demo-output" of the user's application-data
// folder.
std::string DefaultStartAddress();

// A compiled-help start address ("mk:@MSITStore:FILE::/page") whose file is
// not named ".chm" and exists is rewritten to a copy named ".chm" in the
// "pvchms" work folder (copied again only when the source is newer; the copy
// keeps the source's file time). Other addresses come back unchanged.
std::string RewriteCompiledHelpAddress(const std::string& address);

// Loads each module and calls its export DllRegisterServerForUser; modules
// that do not load, lack the export or fail are passed over. Returns how
// many registered.
int RegisterCommandLineModules(const std::vector<std::string>& modules);

}  // namespace vexa
