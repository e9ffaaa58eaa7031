/*
 * Parses address strings into a TAddress and opens a stream for one. Local files open directly,
 * http and vexafs go through the remote streams of address_open, and compiled-help entries open
 * through their container; any other scheme throws EStreamError. OpenAddress picks the opener from
 * the scheme and the write flag, and wraps zipped addresses in a gzip compressor or decompressor.
 * The plain Open*Stream functions turn any std::exception from that path into nullptr, while the
 * OrThrow forms pass it on.
 */
#include "services/address.h"

#include <algorithm>

#include "base/fs_util.h"
#include "base/utf8.h"
#include "services/address_open.h"
#include "services/gzip_streams.h"
#include "services/local_files.h"
#include "services/locked_file_stream.h"

namespace vexa {
namespace {

// Backslashes become forward slashes here. This is applied only to local paths and compiled-help
// container names; remote paths keep theirs.
std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Compiled-help addresses: percent-decoded first; the container is the text
// between "Store:" and "::", the inner name everything after "::".
void ParseCompiledHelp(std::string_view address, TAddress& r) {
  std::string decoded = PercentDecode(address);
  // Example: "mk:@MSITStore:/app/forms%20a.chm::/t/a+b.xml" decodes to "…forms a.chm::/t/a b.xml".
  // Adding 6 skips "Store:", which gives container "/app/forms a.chm" and inner name "/t/a b.xml".
  size_t store = FindText(decoded, "Store:");
  size_t from = store == std::string::npos ? 0 : store + 6;
  size_t sep = decoded.find("::", from);
  if (sep == std::string::npos) {
    // With no "::" the whole remainder is the container and the inner name stays empty.
    r.host = Slashes(decoded.substr(from));
  } else {
    r.host = Slashes(decoded.substr(from, sep - from));
    r.path = decoded.substr(sep + 2);
  }
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

TAddress ParseAddress(std::string_view address) {
  TAddress r;
  const std::string lower = AsciiLower(address);
  r.zipped = lower.find("zip://") != std::string::npos;
  const size_t sep = address.find("://");
  if (!r.zipped) {
    if (sep != std::string_view::npos) r.scheme = std::string(address.substr(0, sep));
  } else {
    size_t zsep = lower.find("_zip://");
    if (zsep != std::string::npos) r.scheme = lower.substr(0, zsep);
  }
  // Compiled-help addresses contain no "://", so they are only recognised when no scheme was
  // found.
  if (r.scheme.empty() && FindText(address, "mk:@MSITStore:") != std::string::npos) {
    r.scheme = "its";
    ParseCompiledHelp(address, r);
    return r;
  }

  // Credentials belong to the part before the first separator, so an "@"
  // further on (in a file name) is never taken for them.
  size_t start = std::string_view::npos;
  if (sep != std::string_view::npos) {
    size_t authorityEnd = address.find_first_of("/\\", sep + 3);
    size_t at = address.find('@', sep + 3);
    if (at != std::string_view::npos && at < authorityEnd) {
      std::string_view credentials = address.substr(sep + 3, at - sep - 3);
      size_t colon = credentials.find(':');
      r.login = std::string(credentials.substr(0, colon));
      if (colon != std::string_view::npos) r.password = std::string(credentials.substr(colon + 1));
      start = at + 1;
    } else if (!r.scheme.empty()) {
      start = sep + 3;
    }
  }

  if (start == std::string_view::npos) {
    r.path = std::string(address);
  } else {
    std::string_view rest = address.substr(start);
    size_t slash = rest.find_first_of("/\\");
    // The host runs to the first slash of either kind. That slash is dropped, so a remote path has
    // no leading "/".
    r.host = std::string(rest.substr(0, slash));
    if (slash != std::string_view::npos) r.path = std::string(rest.substr(slash + 1));
  }
  if (r.IsLocal()) {
    r.path = Slashes(std::move(r.path));
    // file:///data/f.xml names /data/f.xml.
    if (start != std::string_view::npos) r.path.insert(0, "/");
  }
  return r;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A "%" needs two hex digits inside the text, or it is copied as is, so "%zz" and a trailing
    // "%4" stay unchanged.
    if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      // For example, "%2f" gives 2*16+15 = 47, which is "/".
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += c == '+' ? ' ' : c;
    }
  }
  return out;
}

std::string UrlEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    // Only these bytes pass through unchanged, so "-" and "/" are escaped too: "-" becomes "%2D".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // The high nibble comes first, then the low one, taken from the unsigned byte, so 0xD0
      // becomes "%D0".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

TStreamPtr OpenAddress(std::string_view address, bool write, bool forProgram) {
  TAddress a = ParseAddress(address);
  TStreamPtr stream;
  if (a.IsLocal() && !write) {
    // Existence is checked first, so a missing file gets a message distinct from one that exists
    // but cannot be opened.
    if (!FileExists(a.path)) throw EStreamError("File not found: \"" + a.path + "\"");
    stream = OpenLocalFileLocked(a.path, FileMode::Read);
    if (!stream) throw EStreamError("Cannot open file \"" + a.path + "\"");
  } else if (a.IsLocal()) {
    std::string folder = ExtractFilePath(a.path);
    // Missing parent folders are created before the file; a path with no folder part skips this
    // step.
    if (!folder.empty() && !MakeDirs(folder)) throw EStreamError("Cannot create folder \"" + folder + "\"");
    stream = std::make_unique<TLockedFileStream>(a.path, TLockedFileStream::Mode::Create);
  } else if (a.scheme == "http" || a.scheme == "vexafs") {
    stream = write ? OpenRemoteWrite(a, forProgram) : OpenRemoteRead(a, forProgram);
  } else if (a.scheme == "its" && !write) {
    stream = OpenCompiledHelpEntry(a.host, a.path);
  } else {
    // This is reached for unknown schemes and for writing to a compiled-help entry.
    throw EStreamError((write ? "Cannot write to address \"" : "Cannot read from address \"") +
                       std::string(address) + "\"");
  }
  // The gzip layer wraps whichever stream was opened, so zipping works the same for local and
  // remote addresses.
  if (a.zipped && write) return std::make_unique<TGzippedStream>(std::move(stream));
  if (a.zipped) return std::make_unique<TUngzippedStream>(std::move(stream));
  return stream;
}

TStreamPtr OpenReadStreamOrThrow(std::string_view address) { return OpenAddress(address, false, false); }

TStreamPtr OpenWriteStreamOrThrow(std::string_view address) { return OpenAddress(address, true, false); }

TStreamPtr OpenReadStream(std::string_view address) {
  try {
    return OpenReadStreamOrThrow(address);
  } catch (const std::exception&) {
    return nullptr;
  }
}

TStreamPtr OpenWriteStream(std::string_view address) {
  try {
    return OpenWriteStreamOrThrow(address);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace vexa
