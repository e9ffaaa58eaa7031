#pragma once
// The address layer: one address syntax for every file the program reads or
// writes.
//
//   /data/f.xml, data\f.xml          a local file ("\" is taken as "/")
//   file:///data/f.xml               the local file /data/f.xml
//   http://[login[:password]@]host[:port]/path      GET to read, PUT to write
//   vexafs://[login[:password]@]host[:port]/path    the remote file protocol
//   mk:@MSITStore:/app/forms.chm::/t/a.xml          a file inside a compiled-
//                                                    help file (read only)
//   scheme_zip://...                 the same, gzip-compressed on the wire or
//                                    on the disk (file_zip:///data/f.gz)
//
// The functions here may be called from any thread; each stream they return
// belongs to the caller and is used by one thread at a time.

#include <string>
#include <string_view>

#include "base/stream.h"

namespace vexa {

// An address taken apart.
struct TAddress {
  bool zipped = false;
  // "" or "file" (a local file), "http", "vexafs", "its" (compiled help) or
  // any other text (nothing can be opened).
  std::string scheme;
  std::string login;
  std::string password;
  // May end in ":" port. For "its" the compiled-help file.
  std::string host;
  // Local files: the path with "/" separators. http and vexafs: the path on
  // the server without its leading "/". its: the name inside the container.
  std::string path;

  bool IsLocal() const { return scheme.empty() || scheme == "file"; }
};

TAddress ParseAddress(std::string_view address);

// 0-15 for a hexadecimal digit of either case, -1 otherwise.
int HexDigitValue(char c);

// "%" and two hexadecimal digits (either case) become that byte, "+" a blank.
std::string PercentDecode(std::string_view text);

// Letters A-Z and a-z, digits, "." and "_" stay; a blank becomes "+"; every
// other byte "%" and two upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text);

// Opens an address for reading: a missing local file, a container or entry
// that cannot be opened, an unknown scheme or a malformed address give
// nullptr. Zipped addresses are decompressed while reading. For http and
// vexafs the request is sent on the first Read; failures of the exchange
// throw EStreamError from Read with the text the user sees.
TStreamPtr OpenReadStream(std::string_view address);

// Opens an address for writing; nullptr when it cannot be written (the its
// scheme, an unknown scheme, a local folder that cannot be created or a file
// that cannot be created). The write takes effect when the stream is
// finished or destroyed: a local file is moved into place, http and vexafs
// send the data, zipped addresses write the gzip trailer. Call Finish() to
// learn whether that worked.
TStreamPtr OpenWriteStream(std::string_view address);

// The same, but an address that cannot be opened throws EStreamError with
// the reason instead of giving nullptr.
TStreamPtr OpenReadStreamOrThrow(std::string_view address);
TStreamPtr OpenWriteStreamOrThrow(std::string_view address);

}  // namespace vexa
