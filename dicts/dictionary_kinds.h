#pragma once
// Making a dictionary of one of the kinds templates and scripts name: a
// coder (an XML code file), a plain list (".dic") or an HTML dictionary (a
// page of the template place).

#include <memory>
#include <string>

#include "base/page_windows.h"
#include "editor/reportgrid/CEClasses.h"

namespace vexa {

// What a dictionary is made from.
struct TDictionarySource {
  enum Kind { Coder, Plain, Html } kind = Coder;
  std::string file;     // coders and plain dictionaries: the file name
  std::string address;  // HTML dictionaries (and pages of the template place)
  bool verify = true;   // coders: ".code"/".cod" are taken without verification
};

// A dictionary of `source`'s kind: coders and plain dictionaries read their
// file from `place` (a malformed file throws), HTML dictionaries open their
// page in `pages` (null: the page is never asked). It is not put into the
// registry: its owner decides where it is found, so one window closing
// never takes a dictionary away from another window's grid.
std::unique_ptr<IDictionary> MakeDictionary(const TDictionarySource& source, const std::string& place,
                                            IPageWindows* pages);

}  // namespace vexa
