#pragma once
// What the program needs from the dictionaries module at start: the hidden
// code editor and the list dialog (CreateCodeEditorDialog), browser windows
// for the pages of HTML dictionaries, and the report window's supply of the
// dictionaries that templates and scripts name.

#include <memory>
#include <string>

#include "dicts/CEClasses.h"

namespace vexa {

// Call once at start, after the application object exists and before any
// report window opens.
void InstallDictionaries();

// Gives HTML dictionaries the program's browser windows: "edit," requests
// open a shown window that remembers its placement, "verify," requests a
// hidden one; both are awaited.
void InstallDictionaryPages();

// A dictionary of the kind `kind` ("coder", "plain", "html"): coders and
// plain dictionaries read `file` from `place`, HTML dictionaries open
// `address`. A malformed file throws. It is not put into the registry: its
// owner (a grid, or a window for the dictionaries scripts register) decides
// where it is found, so one window closing never takes a dictionary away
// from another window's grid.
std::unique_ptr<IDictionary> MakeDictionary(const std::string& kind, const std::string& place, const std::string& file,
                                            const std::string& address, bool verify);

}  // namespace vexa
