/*
 * Gives the server its file work: case-blind matching of names against masks of "*" and "?",
 * folder listings, copies, and zip archives. Folded turns a name and a mask into lower-case code
 * points, and MatchFrom then compares them. MatchMask is the one entry point used by
 * MatchingEntries, ExtractZip and CompressToZip. Every folder walk goes through Children, which
 * sorts each listing and leaves out "." and "..", so results come in name order within each
 * folder. Archive entry names pass SafeEntryName before anything is written, and failures noticed
 * here throw std::runtime_error.
 */
#include "cryptobridge/server/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>

#include "base/fs_util.h"
#include "base/utf8.h"
#include "cryptobridge/server/ossl.h"

namespace vexa::crypto::server {

namespace {

// Matches n from index i against m from index j by recursion, where "?" takes exactly one code
// point and "*" tries every split. For example, with "a*c" against "abbc", the "*" tries "", "b"
// and "bb", and succeeds once "c" meets the final "c".
bool MatchFrom(const std::u32string& n, size_t i, const std::u32string& m, size_t j) {
  while (j < m.size()) {
    if (m[j] == U'*') {
      // k runs up to n.size() inclusive, so a "*" can also match the empty rest of the name, which
      // is how a trailing "*" succeeds.
      for (size_t k = i; k <= n.size(); ++k)
        if (MatchFrom(n, k, m, j + 1)) return true;
      return false;
    }
    if (i >= n.size() || (m[j] != U'?' && m[j] != n[i])) return false;
    ++i;
    ++j;
  }
  // The mask is used up here, so the match holds only when the name is used up too.
  return i == n.size();
}

// Decodes UTF-8 into code points and lower-cases each one, so the comparison in MatchFrom ignores
// case as far as LowerChar does.
std::u32string Folded(std::string_view s) {
  std::u32string out;
  size_t pos = 0;
  while (pos < s.size()) out += LowerChar(Utf8Next(s, pos));
  return out;
}

// A missing or unreadable folder gives an empty list rather than an error, and the byte-wise sort
// makes listings and archive order stable.
std::vector<std::string> Children(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A name inside an archive that stays inside the folder it is extracted to.
bool SafeEntryName(const std::string& name) {
  // Refused names are empty ones, absolute ones, any name with a backslash, and any name with a
  // part that is exactly "..".
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  for (std::string_view part : SplitView(name, '/'))
    if (part == "..") return false;
  return true;
}

// rel is the path below root and ends in "/" when it is not empty, so entries come out as
// "sub/file.xml". The mask is matched against the bare name only, and folders are walked whatever
// their names.
void CollectFiles(const std::string& root, const std::string& rel, std::string_view mask,
                  std::vector<std::string>& out) {
  for (const std::string& n : Children(root + rel)) {
    std::string path = root + rel + n;
    if (DirectoryExists(path)) CollectFiles(root, rel + n + "/", mask, out);
    else if (FileExists(path) && MatchMask(n, mask)) out.push_back(rel + n);
  }
}

}  // namespace

bool MatchMask(std::string_view name, std::string_view mask) {
  // The usual match-all masks skip folding, and an empty mask matches everything too.
  if (mask.empty() || mask == "*" || mask == "*.*") return true;
  return MatchFrom(Folded(name), 0, Folded(mask), 0);
}

std::vector<std::string> MatchingEntries(const std::string& pathMask, bool folders) {
  std::string folder = ExtractFilePath(pathMask);
  std::string mask = ExtractFileName(pathMask);
  std::vector<std::string> out;
  for (const std::string& n : Children(folder.empty() ? "./" : folder)) {
    std::string path = folder + n;
    if ((folders ? DirectoryExists(path) : FileExists(path)) && MatchMask(n, mask)) out.push_back(path);
  }
  return out;
}

// Reads the whole source into memory, then writes it through WriteFileBytes.
void CopyOneFile(const std::string& src, const std::string& dest) { WriteFileBytes(dest, ReadFileBytes(src)); }

void CopyTree(const std::string& src, const std::string& dest) {
  // The destination folder is made first, even for an empty source. Entries that are neither
  // folder nor regular file are skipped.
  if (!MakeDirs(dest)) throw std::runtime_error("Не удалось создать папку " + dest);
  for (const std::string& n : Children(src)) {
    std::string from = IncludeTrailingSlash(src) + n;
    std::string to = IncludeTrailingSlash(dest) + n;
    if (DirectoryExists(from)) CopyTree(from, to);
    else if (FileExists(from)) CopyOneFile(from, to);
  }
}

std::vector<std::string> ExtractZip(const std::string& zipPath, std::string_view mask, const std::string& destDir) {
  int err = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("Архив " + zipPath + " не открывается");
  std::vector<std::string> names;
  try {
    zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* raw = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
      std::string name = raw ? raw : "";
      // Folder entries (names ending in "/") and nameless ones are skipped, and folders are made
      // instead from each file's own path.
      if (name.empty() || name.back() == '/') continue;
      // The mask applies to the last part of the name only, so "*.xml" also takes "sub/a.xml".
      if (!MatchMask(ExtractFileName(name), mask)) continue;
      // The check runs only for matching entries, and a refusal aborts the whole extraction, while
      // files already written stay on disk.
      if (!SafeEntryName(name)) throw std::runtime_error("Недопустимое имя в архиве: " + name);
      zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
      if (!f) throw std::runtime_error("Не удалось прочитать " + name + " из архива");
      std::string data;
      char buf[65536];
      zip_int64_t n;
      while ((n = zip_fread(f, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
      zip_fclose(f);
      // zip_fread gives 0 at the end of the data and a negative value on a read error, and the
      // entry is closed before either case is acted on.
      if (n < 0) throw std::runtime_error("Архив повреждён: " + name);
      std::string target = IncludeTrailingSlash(destDir) + name;
      MakeDirs(ExtractFilePath(target));
      WriteFileBytes(target, data);
      names.push_back(name);
    }
  } catch (...) {
    // The archive handle is released on the error path as on the normal one, and the original
    // exception is rethrown.
    zip_discard(z);
    throw;
  }
  zip_discard(z);
  return names;
}

int CompressToZip(const std::string& srcDir, std::string_view mask, const std::string& zipPath) {
  std::vector<std::string> files;
  // The file list is gathered before the archive is opened, and ZIP_TRUNCATE starts the archive
  // empty.
  CollectFiles(IncludeTrailingSlash(srcDir), "", mask, files);
  int err = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("Не удалось создать архив " + zipPath);
  for (const std::string& rel : files) {
    std::string path = IncludeTrailingSlash(srcDir) + rel;
    // A length of -1 takes each file to its end.
    zip_source_t* src = zip_source_file(z, path.c_str(), 0, -1);
    // After a successful zip_file_add the archive owns the source, so the source is freed here
    // only when adding fails.
    if (!src || zip_file_add(z, rel.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      throw std::runtime_error("Не удалось добавить " + rel + " в архив");
    }
  }
  // libzip reads the added files and writes the archive at zip_close, so an unreadable file
  // surfaces here. The error text is copied before zip_discard frees z.
  if (zip_close(z) != 0) {
    std::string why = zip_strerror(z);
    zip_discard(z);
    throw std::runtime_error("Не удалось записать архив " + zipPath + ": " + why);
  }
  // The count is of the files added, and they were all written once zip_close succeeded.
  return static_cast<int>(files.size());
}

}  // namespace vexa::crypto::server
