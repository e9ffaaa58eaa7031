/*
 * Turns paths given by the user into companies and reports every fault as EBatchInput. Each data
 * file must be a regular file and must parse completely, and its form id is taken from the root
 * element. CompanyOfFolder collects the folder's *.vrk files, sorts them and passes them to
 * CompanyOfFiles, which refuses a second file of the same form. It then replaces the folder and
 * name that CompanyOfFiles guessed with the folder as given. ReadFolderList yields folder paths,
 * and relative ones are taken from the list's own folder.
 */
#include "tools/batch/company.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>

#include "base/xml_reader.h"

namespace vexa::batch {
namespace {

namespace fs = std::filesystem;

// Takes the root element and lets the reader check the rest of the file:
// the core reads broken data files silently, a batch run must not.
class TRootReader : public IXmlEventHandler {
 public:
  void StartElement(const std::string& name, const XmlAttributes& attrs) override {
    // Only the outermost element is recorded; the depth count keeps nested elements from
    // overwriting root and id.
    if (depth_++ == 0) {
      root = name;
      id = attrs.Get("id");
    }
  }
  void Text(const std::string&) override {}
  void EndElement(const std::string&) override { --depth_; }
  std::string root, id;

 private:
  int depth_ = 0;
};

// What is at `path`, links followed. A loop of links is the user's input
// at fault, said as such rather than as a failure of the file system.
fs::file_status StatusOf(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // Other errors still come back as a status that holds no file, which callers report as missing.
  if (ec.value() == ELOOP) throw EBatchInput(path.string() + ": a loop of symbolic links");
  return status;
}

}  // namespace

void RequireRegularFile(const fs::path& file, const std::string& missing) {
  fs::file_status status = StatusOf(file);
  if (fs::is_regular_file(status)) return;
  if (!fs::exists(status)) throw EBatchInput(file.string() + ": " + missing);
  if (fs::is_directory(status)) throw EBatchInput(file.string() + ": a folder, not a file");
  throw EBatchInput(file.string() + ": not a regular file (a pipe, device or socket)");
}

TDataFileInfo ProbeDataFile(const fs::path& path) {
  RequireRegularFile(path, "no such data file");
  TRootReader reader;
  XmlReadResult result = ReadXmlFile(path.string(), reader, XmlErrors::Silent);
  if (!result.ok) {
    std::string where = path.string();
    // A line of 0 means the reader gave no position, so only the path is shown; the column is
    // printed one higher than the reader's.
    if (result.line > 0) where += ":" + std::to_string(result.line) + ":" + std::to_string(result.column + 1);
    throw EBatchInput(where + ": not a well-formed data file: " + result.error);
  }
  if (reader.root != "form") throw EBatchInput(path.string() + ":1: the root element is <" + reader.root +
                                               ">, a data file has <form>");
  if (reader.id.empty()) throw EBatchInput(path.string() + ":1: the element <form> has no id");
  return {path, reader.id};
}

TCompany CompanyOfFolder(const fs::path& folder) {
  if (!fs::is_directory(StatusOf(folder))) throw EBatchInput(folder.string() + ": no such company folder");
  std::error_code ec;
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    // StatusOf follows links, so a link to a data file counts, a folder named *.vrk is skipped and
    // a loop of links throws.
    if (entry.path().extension() == ".vrk" && fs::is_regular_file(StatusOf(entry.path()))) {
      names.push_back(entry.path());
    }
  }
  // An error while listing ends the loop early, so it is checked only after the loop.
  if (ec) throw EBatchInput(folder.string() + ": cannot list the folder: " + ec.message());
  if (names.empty()) throw EBatchInput(folder.string() + ": the folder holds no data files (*.vrk)");
  // Sorting makes the order independent of how the system lists the folder.
  std::sort(names.begin(), names.end());
  TCompany company = CompanyOfFiles(names);
  company.folder = folder;
  company.name = folder.string();
  return company;
}

TCompany CompanyOfFiles(const std::vector<fs::path>& files) {
  TCompany company;
  std::set<std::string> forms;
  for (const fs::path& file : files) {
    TDataFileInfo info = ProbeDataFile(file);
    // The later file in order is named, e.g. with a.vrk and b.vrk both of form X, b.vrk is
    // reported.
    if (!forms.insert(info.form).second) {
      throw EBatchInput(file.string() + ": a second data file of form " + info.form);
    }
    company.files.push_back(std::move(info));
  }
  // An empty list gives a company with no files and an empty name.
  if (!files.empty()) {
    company.folder = files.front().parent_path();
    // A bare file name has an empty parent, so "." stands for the current folder.
    if (company.folder.empty()) company.folder = ".";
    company.name = company.folder.string();
  }
  return company;
}

std::vector<fs::path> ReadFolderList(const fs::path& list) {
  RequireRegularFile(list, "no such list of companies");
  std::ifstream in(list);
  if (!in) throw EBatchInput(list.string() + ": cannot read the list of companies");
  std::vector<fs::path> folders;
  const fs::path base = list.parent_path();
  std::string line;
  // A last line without a newline is still read, and number counts skipped lines too, so messages
  // point at the right line.
  for (int number = 1; in.peek() != std::ifstream::traits_type::eof(); ++number) {
    // A line names one folder; a longer one is no list of folders (a
    // binary file given by mistake) and is not read into memory whole.
    line.clear();
    for (char c; in.get(c) && c != '\n';) {
      // The check runs before appending, so a line of exactly kMaxListLine bytes passes and one
      // more byte throws.
      if (line.size() == kMaxListLine) {
        throw EBatchInput(list.string() + ":" + std::to_string(number) + ": a line longer than " +
                          std::to_string(kMaxListLine) + " bytes; each line names one company folder");
      }
      line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    // A line is a comment only when '#' is its first non-blank character.
    if (start == std::string::npos || line[start] == '#') continue;
    size_t end = line.find_last_not_of(" \t");
    fs::path folder = line.substr(start, end - start + 1);
    // E.g. list "lists/all.txt" with line "acme" gives "lists/acme"; a list given as a bare name
    // leaves names relative to the current folder.
    folders.push_back(folder.is_absolute() || base.empty() ? folder : base / folder);
  }
  return folders;
}

}  // namespace vexa::batch
