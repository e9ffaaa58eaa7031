#pragma once
// Facts about local files that scripts and the remote file server report.

#include <cstdint>
#include <ctime>
#include <string>

#include "base/stream.h"

namespace vexa {

// A time as a packed MS-DOS date and time in local time: date in the upper
// 16 bits (years since 1980, month, day), time in the lower (hours,
// minutes, seconds / 2). 0 for times before 1980.
uint32_t PackedDosDateTime(std::time_t time);

// The packed modification time of a file; 0 for a folder or a missing file.
uint32_t FileAge(const std::string& path);

// The MD5 digest (RFC 1321) of the rest of a stream, 32 lower-case hex digits.
std::string Md5Hex(TStream& stream);
// The digest of a local file; "0" when it is not a file that can be read.
std::string FileMd5(const std::string& path);

}  // namespace vexa
