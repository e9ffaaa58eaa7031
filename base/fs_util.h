#pragma once
// Small file-system helpers over POSIX calls. Paths are local paths with "/".

#include <string>
#include <string_view>
#include <vector>

namespace vexa {

bool FileExists(const std::string& path);       // a file (not a folder)
bool DirectoryExists(const std::string& path);
// A regular file this process may run.
bool IsExecutableFile(const std::string& path);
// The program `name` as it would be started: `name` itself when it holds a
// "/", else the first folder of PATH that has it; "" when there is none.
std::string FindInPath(const std::string& name);
// Creates the folder and all missing parents; true when it exists afterwards.
bool MakeDirs(const std::string& path);
// True when the file could be written (or created in its folder).
bool FileIsWritable(const std::string& path);

// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);

// Replaces the file's content safely: a temporary file in the same folder is
// written, flushed to the disk, renamed over the target, and the folder is
// synced. On failure the old file is untouched and false is returned.
bool WriteFileSafely(const std::string& path, std::string_view content);

// fsync of the folder that holds `path`, so that a rename in it is durable.
void SyncParentDirectory(const std::string& path);

// How replaced files reach the disk, for the whole process.
//  - Each (the default): every replacement is flushed before it is renamed
//    over the old file, and its folder after.
//  - Deferred: for a batch run writing many files that can be made again
//    (error files). The flushes are skipped, files are still replaced whole
//    by rename, and the run must call SyncFileSystemOf for each file system
//    it wrote to before it reports success. Until then a power failure may
//    leave such files empty; a crash of the program loses nothing.
// Forked workers inherit the mode.
enum class TDurability { Each, Deferred };
void SetDurability(TDurability durability);
TDurability Durability();

// Flushes files and folders to the disk, several at once (from a few
// threads) so that the file system commits them together. False when one
// fails, naming it in `failed` (errno tells why).
bool SyncPaths(const std::vector<std::string>& paths, std::string& failed);

// Deletes a folder with everything in it: subfolders first (recursively),
// then the files, then the folder. Stops at the first failure and returns
// false. Symbolic links are removed, never followed.
bool DeleteTree(const std::string& path);

// "/a/b/c.txt" -> "/a/b/" ; "c.txt" -> "".
std::string ExtractFilePath(std::string_view path);
// "/a/b/c.txt" -> "c.txt".
std::string ExtractFileName(std::string_view path);
// Adds a trailing "/" when missing (not to an empty text).
std::string IncludeTrailingSlash(std::string_view path);

}  // namespace vexa
