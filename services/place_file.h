#pragma once
// File places: the program names many files by a "place" and a name
// (templates, formula files, coders, dictionaries, transfer descriptions). A
// place is a folder or a compiled-help file; a relative place is taken from
// the program's start directory.

#include <string>
#include <string_view>

#include "base/stream.h"

namespace vexa {

// The directory the program was started in (its current directory at
// start-up). The shell sets it once, before any window opens; until then it
// is the current directory when first asked for.
void SetStartDirectory(const std::string& folder);
std::string StartDirectory();

// "%" and two hexadecimal digits become that byte; "%" followed by a line
// break (CR, LF, CR LF or LF CR) is removed with the line break; any other
// "%" stays.
std::string DecodePlaceText(std::string_view text);

// Opens `fileName` from `place` (both decoded first):
//   empty place            the file name is a local file;
//   place naming a file    a compiled-help file, the name is an entry in it;
//   otherwise              a folder, the file is place/fileName.
// A relative place is looked for under the start directory. nullptr when the
// file is not there. Local files are opened plainly for reading.
TStreamPtr OpenPlaceFile(const std::string& place, const std::string& fileName);

}  // namespace vexa
