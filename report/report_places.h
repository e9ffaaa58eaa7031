#pragma once
// Where a report's files are: the template of a template place, the pages
// and HTML dictionaries of that place, and the kind of a dictionary a
// template names by its id's extension.
//
// A template place is a folder, a compiled-help file (its pages are read as
// "mk:@MSITStore:FILE::/NAME") or empty (names are taken as they are).

#include <string>

#include "dicts/dictionary_kinds.h"

namespace vexa {

// Where a dictionary named by a template comes from: its kind by the id's
// extension and the file or address it is read from. No extension: a coder
// "ID.xml"; ".code"/".cod": a coder taken without verification; ".dic": a
// plain dictionary; ".htm": an HTML dictionary at the place's address of
// the page; ".xml" and any other extension: a coder.
TDictionarySource DictionarySourceFor(const std::string& id, const std::string& place);
// The address of a page or HTML file `name` of a template place: inside a
// folder, inside a compiled-help file, the name itself when it is a URL.
std::string PlaceAddress(const std::string& place, const std::string& name);
// The address the template `name` of `place` is read from.
std::string TemplateAddress(const std::string& place, const std::string& name);
// Whether `name` is an address with a scheme ("http://…", "vexafs://…"),
// read and written as a stream rather than as a local file.
bool IsUrl(const std::string& name);

}  // namespace vexa
