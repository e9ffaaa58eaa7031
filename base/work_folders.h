#pragma once
// Per-user work folders and temporary names.

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

// The user's local application-data folder with a trailing "/":
// $XDG_DATA_HOME, else ~/.local/share; the temporary folder ($TMPDIR or
// /tmp) when neither can be had or created.
std::string LocalAppDataFolder();
// The system temporary folder with a trailing "/".
std::string TempFolder();

// LocalAppDataFolder() + subfolder, created with all missing parents. The
// result has no trailing "/" unless `subfolder` is empty.
std::string GetWorkFolder(std::string_view subfolder);

// The folder of the running program, with a trailing "/" ("./" when it
// cannot be told).
std::string ProgramFolder();

// Milliseconds since the system started (a monotonic clock).
uint64_t TickCount();
// The process-wide name counter: incremented before each use, from 1, back to
// 1 when it would not be positive. Thread-safe.
int32_t NextTempCounter();

// A new name in the work folder `subfolder` (nothing is created), with T the
// tick count and N the counter:
//   no extension:             folder/T.N
//   extension with a ".":     folder/TN.ext
//   other extension:          folder/TN.ext  (the "." is added)
std::string MakeTempFileName(std::string_view subfolder, std::string_view extension = {});

}  // namespace vexa
