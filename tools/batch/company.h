#pragma once
// What a batch command works on: a company is a folder of data files (or a
// list of data files given one by one), each file holding one form whose id
// is read from the file itself.
//
// Failures: EBatchInput names the file (and line) at fault; every command
// turns it into exit code 2.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexa::batch {

class EBatchInput : public std::runtime_error {
 public:
  explicit EBatchInput(const std::string& message) : std::runtime_error(message) {}
};

struct TDataFileInfo {
  std::filesystem::path path;
  std::string form;  // the id of the root element <form id="...">
};

struct TCompany {
  std::string name;                      // what messages and results call it
  std::filesystem::path folder;          // where its files are
  std::vector<TDataFileInfo> files;      // in the order given, or by name
};

// Throws EBatchInput unless `file` is a regular file (a link to one
// counts): "FILE: " + `missing` when nothing is there, else what is there
// instead (a folder, a pipe or device, a loop of symbolic links). A pipe or
// a device would be read without end.
void RequireRegularFile(const std::filesystem::path& file, const std::string& missing);

// Reads a data file far enough to know that it is well-formed and which form
// it holds. Raises EBatchInput "FILE:LINE:COLUMN: reason" when it is not.
TDataFileInfo ProbeDataFile(const std::filesystem::path& path);

// Every "*.vrk" data file of a folder, sorted by name, probed. Raises
// EBatchInput for a missing folder, a folder without data files, a broken
// file or two files holding the same form.
TCompany CompanyOfFolder(const std::filesystem::path& folder);

// One company made of the files given, in that order.
TCompany CompanyOfFiles(const std::vector<std::filesystem::path>& files);

// The folders named in a list file: one per line, blank lines and lines
// starting with '#' skipped, relative names taken from the list's folder.
// The list must be a regular file, and a line longer than kMaxListLine
// bytes is refused (EBatchInput "LIST:LINE: ...").
inline constexpr size_t kMaxListLine = 4096;
std::vector<std::filesystem::path> ReadFolderList(const std::filesystem::path& list);

}  // namespace vexa::batch
