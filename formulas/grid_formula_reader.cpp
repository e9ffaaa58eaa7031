/*
 * Opens a template from a place and a name, after decoding %XX escapes in both. An empty place
 * opens the name alone as a local file. A relative place that is found neither as a file nor as a
 * folder is looked up under the program data folder. A place that is an existing file is opened as
 * a container holding the name; otherwise the name is opened inside the place as a folder.
 */
#include "formulas/grid_formula_reader.h"

#include "base/fs_util.h"
#include "base/program_files.h"
#include "data/data_streams.h"
#include "services/address.h"
#include "services/chm_stream.h"
#include "services/local_files.h"

namespace vexa {

// Only "%XX" is decoded: a "+" stays, since it is a valid character of file names.
std::string DecodePercentEscapes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The condition i + 2 < size requires both hex digits to be present, so a trailing "%4" or
    // "%zz" is copied as is. For example, "a%20b" becomes "a b".
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TStreamPtr OpenFormulaTemplate(const std::string& rawPlace, const std::string& rawName) {
  std::string place = DecodePercentEscapes(rawPlace);
  std::string name = DecodePercentEscapes(rawName);
  if (place.empty()) return OpenExistingLocalFile(name);
  // Only a relative place that does not exist as given is tried under the data folder. If it is
  // missing there too, the original place is kept and the opening below fails on it.
  if (!FileExists(place) && !DirectoryExists(place) && place.front() != '/') {
    std::string inProgram = ProgramFilesFolder(TProgramFiles::Data) + place;
    if (FileExists(inProgram) || DirectoryExists(inProgram)) place = inProgram;
  }
  if (FileExists(place)) return OpenCompiledHelpStream(place, name);
  return OpenExistingLocalFile(IncludeTrailingSlash(place) + name);
}

}  // namespace vexa
