#include "formulas/grid_formula_reader.h"

#include "base/fs_util.h"
#include "data/data_streams.h"
#include "services/chm_stream.h"

namespace vexa {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

TStreamPtr OpenLocal(const std::string& path) {
  if (!FileExists(path)) return nullptr;
  try {
    return std::make_unique<TFileStream>(path, FileMode::Read);
  } catch (const EStreamError&) {
    return nullptr;
  }
}

}  // namespace

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TStreamPtr OpenFormulaTemplate(const std::string& rawPlace, const std::string& rawName) {
  std::string place = PercentDecode(rawPlace);
  std::string name = PercentDecode(rawName);
  if (place.empty()) return OpenLocal(name);
  if (!FileExists(place) && !DirectoryExists(place) && place.front() != '/') {
    std::string inProgram = ProgramFolder() + place;
    if (FileExists(inProgram) || DirectoryExists(inProgram)) place = inProgram;
  }
  if (FileExists(place)) return OpenCompiledHelpStream(place, name);
  return OpenLocal(IncludeTrailingSlash(place) + name);
}

int DecimalsOfStyleType(int type) {
  switch (type) {
    case 3: return 1;
    case 4: return 2;
    case 18: return 3;
    case 16: return 4;
    case 17: return 6;
    default: return 0;
  }
}

}  // namespace vexa
