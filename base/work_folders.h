#pragma once
// Per-user work folders and temporary names.

#include <cstdint>
#include <functional>
#include <optional>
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
// tick count, P the process id and N the counter:
//   no extension:             folder/T-P.N
//   extension with a ".":     folder/T-P-N.ext
//   other extension:          folder/T-P-N.ext  (the "." is added)
// The process id keeps two processes that meet on the same tick with the same
// counter (a fork copies it) from choosing the same name.
std::string MakeTempFileName(std::string_view subfolder, std::string_view extension = {});

// Creates a new file under a name from `nextName`, opened with `flags` |
// O_CREAT | O_EXCL | O_CLOEXEC. A name that exists already is skipped for the
// next one (a bounded number of times). Returns the descriptor and sets
// `path`; -1 with errno set when no file could be created.
int CreateNewFile(const std::function<std::string()>& nextName, int flags, unsigned mode, std::string& path);
// CreateNewFile over MakeTempFileName(subfolder, extension).
int CreateTempFile(std::string_view subfolder, std::string_view extension, int flags, unsigned mode,
                   std::string& path);

// The process id a name made by MakeTempFileName carries; nullopt for names
// of another shape.
std::optional<long> TempFileOwner(std::string_view fileName);

// Removes the files of the work folder `subfolder` ending in `extension` that
// were made by MakeTempFileName in processes that no longer run, such as the
// file-backed tables of a program that was killed. A file whose owner still
// runs, or that some process holds under flock(), is kept. Returns how many
// were removed.
int RemoveStaleTempFiles(std::string_view subfolder, std::string_view extension);

}  // namespace vexa
