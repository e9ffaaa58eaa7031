/*
 * Resolves a place and a file name to an open stream for reading. Both texts are decoded first,
 * then backslashes become slashes; an empty place means the name alone is a local file, a place
 * that exists as a file is opened as compiled help with the name as an entry, and any other place
 * is a folder joined to the name. A relative place that is not found as given is retried under the
 * start directory, which is process-wide state behind a mutex and filled from the current
 * directory on first use.
 */
#include "services/place_file.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "base/fs_util.h"
#include "services/address.h"
#include "services/chm_stream.h"
#include "services/local_files.h"

namespace vexa {
namespace {

std::mutex g_startMutex;
// Empty until SetStartDirectory runs or StartDirectory is first called; read and written only
// under g_startMutex.
std::string g_startDirectory;

}  // namespace

void SetStartDirectory(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_startMutex);
  g_startDirectory = folder;
}

std::string StartDirectory() {
  std::lock_guard<std::mutex> lock(g_startMutex);
  if (g_startDirectory.empty()) {
    char buf[4096];
    // If getcwd fails, the value stays empty and the next call tries again.
    if (::getcwd(buf, sizeof buf)) g_startDirectory = buf;
  }
  return g_startDirectory;
}

std::string DecodePlaceText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '%') {
      out += c;
    } else if (i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) {
      char first = text[i + 1];
      ++i;
      char pair = first == '\r' ? '\n' : '\r';
      if (i + 1 < text.size() && text[i + 1] == pair) ++i;
    } else {
      out += c;
    }
  }
  return out;
}

TStreamPtr OpenPlaceFile(const std::string& rawPlace, const std::string& rawName) {
  std::string place = DecodePlaceText(rawPlace);
  std::string name = DecodePlaceText(rawName);
  // Runs after decoding, so an encoded backslash such as "%5C" also ends up as "/".
  std::replace(place.begin(), place.end(), '\\', '/');
  std::replace(name.begin(), name.end(), '\\', '/');
  if (place.empty()) return OpenExistingLocalFile(name);
  // For example, place "forms" with start directory "/x/start" becomes "/x/start/forms"; absolute
  // places are never rewritten.
  if (!FileExists(place) && place[0] != '/') place = IncludeTrailingSlash(StartDirectory()) + place;
  if (FileExists(place)) return OpenCompiledHelpStream(place, name);
  return OpenExistingLocalFile(IncludeTrailingSlash(place) + name);
}

}  // namespace vexa
