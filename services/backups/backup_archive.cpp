/*
 * Builds dated backup archives and reads ZIP files back for the script object. WriteBackup takes
 * the files ExpandMasks finds and reads each under a lock. It hands each name, content and
 * modification time to BackupArchiveBytes, which writes every header byte itself and compresses
 * with RawDeflate. NeedsBackup compares the newest file time with the times in existing backup
 * names, both reduced to packed ZIP times so they compare as plain integers. Reading goes through
 * libzip, via OpenArchive and then EntryContent or a per-entry stat, and every read failure
 * becomes EBackupError.
 */
#include "services/backups/backup_archive.h"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "base/fs_util.h"
#include "base/utf8.h"
#include "services/local_files.h"
#include "services/local_listing.h"
#include "services/locked_file_stream.h"

namespace vexa {
namespace {

// A ZIP time: year since 1980, month, day, hour, minute, seconds / 2 packed
// so that later times compare greater.
uint32_t DosTime(int year, int month, int day, int hour, int minute, int second) {
  // Times before 1980 cannot be packed and give 0. Example: 2024-01-31 17:45:02 packs year 44,
  // month 1, day 31, hour 17, minute 45 and 1 for the seconds, and 17:45:03 packs to the same
  // value.
  if (year < 1980) return 0;
  return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(month) << 21) |
         (static_cast<uint32_t>(day) << 16) | (static_cast<uint32_t>(hour) << 11) |
         (static_cast<uint32_t>(minute) << 5) | static_cast<uint32_t>(second / 2);
}

std::tm LocalTime(time_t t) {
  std::tm tm{};
  // localtime_r fills the caller's struct rather than shared static storage; if the conversion
  // fails, the zeroed struct is what comes back.
  localtime_r(&t, &tm);
  return tm;
}

uint32_t DosTime(time_t t) {
  std::tm tm = LocalTime(t);
  return DosTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool ModificationTime(const std::string& path, time_t& time) {
  struct stat st {};
  // stat follows symbolic links; on failure `time` is left untouched and callers skip the file.
  if (::stat(path.c_str(), &st) != 0) return false;
  time = st.st_mtime;
  return true;
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  // A folder that already ends in either separator gets no second one, so "dest/" and "dest" give
  // the same path. An empty folder would give "/" + name at the root, so each caller here rejects
  // an empty destination first.
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

struct ZipCloser {
  // zip_discard frees the handle without writing anything back, which is all a read-only archive
  // needs.
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

std::string ReadError(const std::string& zipFile, const std::string& detail) {
  return "Ошибка чтения архива " + zipFile + ". " + detail;
}

// Opens an existing archive for reading; nullptr when there is no such file.
ZipPtr OpenArchive(const std::string& zipFile) {
  // A missing file is not an error; callers turn nullptr into false or "".
  if (!FileExists(zipFile)) return nullptr;
  int code = 0;
  // ZIP_CHECKCONS makes libzip check the archive's structure on open, so a damaged file fails here
  // rather than per entry.
  zip_t* z = zip_open(zipFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!z) {
    zip_error_t error;
    // The open failure arrives only as an integer code, so it is wrapped in a zip_error_t just
    // long enough to get its text.
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw EBackupError(ReadError(zipFile, text));
  }
  return ZipPtr(z);
}

// The whole content of entry `index`, its CRC checked by libzip.
std::string EntryContent(zip_t* z, zip_uint64_t index, const std::string& zipFile, const std::string& name) {
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (!f) throw EBackupError(ReadError(zipFile, zip_strerror(z)));
  std::string content;
  char buffer[8192];
  for (;;) {
    // Content grows in 8 KiB reads until zip_fread returns 0. libzip inflates deflated entries and
    // checks the CRC at the end, so a mismatch shows up as a negative count.
    zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
    if (n < 0) {
      // Code and text are copied out before zip_fclose releases the error they belong to.
      int code = zip_error_code_zip(zip_file_get_error(f));
      std::string text = zip_file_strerror(f);
      zip_fclose(f);
      // A CRC mismatch gets its own message, naming the entry but not the archive.
      if (code == ZIP_ER_CRC) throw EBackupError("CRC Error in \"" + name + "\".");
      throw EBackupError(ReadError(zipFile, text));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  zip_fclose(f);
  return content;
}

// A name to extract that stays inside the target folder: relative, no ".."
// element, not a folder entry.
bool SafeEntryPath(const std::string& name) {
  // Rejects empty names, names starting with either separator (absolute), and names ending in one
  // (folders).
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.back() == '/' || name.back() == '\\')
    return false;
  size_t start = 0;
  // Walks each element between separators of either kind; `<=` lets the last element be checked.
  // Example: "sub/../../evil2.txt" is refused at its second element, while "a..b" passes because
  // only an element that is exactly ".." counts.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

struct BackupEntry {
  std::string name, content;
  time_t time;
};

void Put16(std::string& out, uint32_t value) {
  // Little-endian, as every ZIP field is: 0x0102 appends 0x02, then 0x01.
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// `data` as a raw deflate stream (no zlib header or trailer) at zlib's
// default level.
std::optional<std::string> RawDeflate(const std::string& data) {
  z_stream z{};
  // A negative window size selects a raw stream, which is the form ZIP's deflate method stores.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  // deflateBound is the most output this input can produce, so one Z_FINISH call should end the
  // stream. Anything short of Z_STREAM_END counts as no result.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// The archive of `entries` as the backup format has it, which libzip cannot
// write (it marks the compression level and the system that made the
// archive, and gives each entry file attributes): per entry a local header
// (version needed 20, flags 0, deflate, the MS-DOS time, CRC-32, sizes,
// the name, no extra field) and the deflated bytes; then the central
// directory (version made by 20, the same fields, no comment, no
// attributes) and its end record. Nothing when an entry or the archive
// outgrows the format's 32-bit sizes.
std::optional<std::string> BackupArchiveBytes(const std::vector<BackupEntry>& entries) {
  constexpr uint32_t kVersion = 20, kDeflate = 8;
  constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
  // The end record counts entries in 16 bits.
  if (entries.size() > 0xFFFF) return std::nullopt;
  std::string archive, central;
  for (const BackupEntry& e : entries) {
    // There is no ZIP64 fallback: sizes must fit 32 bits and name lengths 16.
    if (e.content.size() > kLimit || e.name.size() > 0xFFFF) return std::nullopt;
    std::optional<std::string> packed = RawDeflate(e.content);
    // 30 is the fixed local header size; checking before appending keeps every header offset
    // within 32 bits.
    if (!packed || archive.size() + 30 + e.name.size() + packed->size() > kLimit) return std::nullopt;
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size())));
    const uint32_t offset = static_cast<uint32_t>(archive.size());
    // The fields both headers share, from the version needed on.
    std::string common;
    // These nine fields make 26 bytes, identical in the local header after its signature and in
    // the central record after "made by".
    Put16(common, kVersion);
    Put16(common, 0);  // flags
    Put16(common, kDeflate);
    // A file dated before 1980 packs to 0 and is raised to 1980-01-01 00:00, which packs to
    // 0x00210000 (month 1 at bit 21, day 1 at bit 16).
    Put32(common, std::max(DosTime(e.time), DosTime(1980, 1, 1, 0, 0, 0)));  // the earliest ZIP time
    Put32(common, crc);
    Put32(common, static_cast<uint32_t>(packed->size()));
    Put32(common, static_cast<uint32_t>(e.content.size()));
    Put16(common, static_cast<uint32_t>(e.name.size()));
    Put16(common, 0);  // extra field
    Put32(archive, 0x04034B50);
    archive += common;
    archive += e.name;
    archive += *packed;
    Put32(central, 0x02014B50);
    // Version 20 with a high byte of 0, the MS-DOS system.
    Put16(central, kVersion);  // made by
    central += common;
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, offset);
    central += e.name;
  }
  // Checked only now, because the directory's offset and size both go into the end record as
  // 32-bit values.
  if (archive.size() + central.size() > kLimit) return std::nullopt;
  const uint32_t centralAt = static_cast<uint32_t>(archive.size());
  archive += central;
  Put32(archive, 0x06054B50);
  Put16(archive, 0);  // this disk
  Put16(archive, 0);  // the central directory's disk
  // Entries on this disk and in total are the same count, since there is a single disk.
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put16(archive, static_cast<uint32_t>(entries.size()));
  Put32(archive, static_cast<uint32_t>(central.size()));
  Put32(archive, centralAt);
  Put16(archive, 0);  // comment
  return archive;
}

// Reads `count` digits from `from`. A non-digit or a string that is too short clears `ok` and
// gives 0; `ok` is never set back, so one test after many calls covers them all.
int Digits(const std::string& s, size_t from, size_t count, bool& ok) {
  int value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') {
      ok = false;
      return 0;
    }
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

// The ZIP time a backup's name stands for.
uint32_t BackupNameTime(const std::string& name) {
  bool ok = true;
  // YYYYMMDD is at positions 0–7 and hhmmss at 9–14; position 8 and anything after 14 go
  // unchecked.
  int year = Digits(name, 0, 4, ok), month = Digits(name, 4, 2, ok), day = Digits(name, 6, 2, ok);
  int hour = Digits(name, 9, 2, ok), minute = Digits(name, 11, 2, ok), second = Digits(name, 13, 2, ok);
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // `&&` checks the month range before kDays is indexed, so month 13 never reads past the table.
  // Example: "20241399_000000.zip" fails on month 13, and "20230229_000000" passes the table's 29
  // but fails because 2023 is not a leap year.
  ok = ok && month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1] &&
       (month != 2 || day <= (leap ? 29 : 28)) && hour < 24 && minute < 60 && second < 60;
  if (!ok) throw EBackupError("Неверная дата в имени резервной копии " + name + ".");
  return DosTime(year, month, day, hour, minute, second);
}

}  // namespace

std::vector<std::string> ExpandMasks(const std::vector<std::string>& masks) {
  std::vector<std::string> files;
  // Duplicates are found by exact path text; a file matched by two masks keeps the place of its
  // first match.
  std::set<std::string> seen;
  for (const std::string& mask : masks) {
    if (mask.empty()) continue;
    for (std::string& f : ListLocal(mask, ListKind::Files))
      if (seen.insert(f).second) files.push_back(std::move(f));
  }
  return files;
}

std::string WriteBackup(const std::string& destination, const std::vector<std::string>& masks) {
  if (destination.empty()) return "";
  std::vector<BackupEntry> entries;
  std::set<std::string> names;
  // `newest` grows only with files actually read, so skipped files never name the archive.
  time_t newest = 0;
  for (const std::string& path : ExpandMasks(masks)) {
    std::string name = ExtractFileName(path);
    // Two files of one name from different folders cannot both be kept
    // under it: the first listed is.
    if (names.count(name)) continue;
    auto file = OpenLocalFileLocked(path, FileMode::Read);
    time_t time = 0;
    // Files that cannot be opened under a lock, stat'ed or read are left out silently.
    if (!file || !ModificationTime(path, time)) continue;
    std::string content;
    try {
      content = file->ReadAll();
    } catch (const std::exception&) {
      continue;
    }
    // The name is reserved only after a successful read, so a same-named file from a later folder
    // can take the place of one that failed.
    names.insert(name);
    newest = std::max(newest, time);
    entries.push_back({std::move(name), std::move(content), time});
  }
  // With nothing readable, no folder is created.
  if (entries.empty()) return "";
  MakeDirs(destination);
  std::tm tm = LocalTime(newest);
  char stamp[96];
  // Example: a newest time of 2024-02-01 08:00:10 local gives "20240201_080010.zip". Full seconds
  // are used here, while entry times keep only even seconds.
  std::snprintf(stamp, sizeof stamp, "%.4d%.2d%.2d_%.2d%.2d%.2d.zip", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string target = JoinFolder(destination, stamp);
  // An archive of the same time is never overwritten; unchanged files lead back to the same name,
  // so a repeat call returns "".
  if (FileExists(target)) return "";

  // Written under a temporary name and renamed when complete, so a failure
  // leaves no half archive under the backup's name.
  std::optional<std::string> archive = BackupArchiveBytes(entries);
  // No archive is written when the format's size limits are exceeded.
  if (!archive || !WriteFileSafely(target, *archive)) return "";
  return target;
}

bool NeedsBackup(const std::string& destination, const std::vector<std::string>& masks) {
  // Both sides are packed ZIP times, so odd seconds drop alike: a file at 17:45:03 counts as
  // backed up by "…_174502.zip".
  uint32_t newest = 0;
  bool any = false;
  for (const std::string& path : ExpandMasks(masks)) {
    time_t time = 0;
    // Files that cannot be stat'ed do not count as matches.
    if (!ModificationTime(path, time)) continue;
    any = true;
    newest = std::max(newest, DosTime(time));
  }
  if (!any) return false;
  if (destination.empty()) return true;
  // A matching name that is not a valid time throws and ends the check.
  for (const std::string& archive : ListLocal(JoinFolder(destination, "????????_??????.ZIP"), ListKind::Files)) {
    // Any backup at least as new as the newest file means no backup is needed.
    if (BackupNameTime(ExtractFileName(archive)) >= newest) return false;
  }
  return true;
}

std::vector<std::string> SplitNameList(const std::string& list) {
  std::vector<std::string> names;
  size_t i = 0;
  // Every control character and the space count as blank.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (i < list.size()) {
    while (i < list.size() && blank(list[i])) ++i;
    if (i >= list.size()) break;
    std::string name;
    // Inside quotes, a doubled quote stands for one quote, and blanks and commas are kept; a
    // missing closing quote takes the rest of the list.
    if (list[i] == '"') {
      ++i;
      while (i < list.size()) {
        if (list[i] == '"') {
          if (i + 1 < list.size() && list[i + 1] == '"') {
            name += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        name += list[i++];
      }
    } else {
      while (i < list.size() && list[i] != ',' && !blank(list[i])) name += list[i++];
    }
    // Empty names are kept: "a,,b" gives "a", "", "b", while a single trailing comma adds nothing.
    names.push_back(name);
    while (i < list.size() && blank(list[i])) ++i;
    // Text right after a closing quote, with no separator, starts the next name.
    if (i < list.size() && list[i] == ',') ++i;
  }
  return names;
}

bool ExtractFromZip(const std::string& zipFile, const std::string& names, const std::string& destination) {
  ZipPtr z = OpenArchive(zipFile);
  // A missing archive returns false before the destination is looked at; a damaged one has already
  // thrown.
  if (!z || destination.empty()) return false;
  zip_int64_t count = zip_get_num_entries(z.get(), 0);
  bool written = false;
  for (const std::string& name : SplitNameList(names)) {
    // The check runs on the requested name, which is also the path written, so an entry's stored
    // name never decides where a file lands.
    if (!SafeEntryPath(name)) continue;
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* entry = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      // Names are compared without regard to case, in the form libzip gives under
      // ZIP_FL_ENC_GUESS. Every matching entry is written, so with two matches the later one is
      // the file left.
      if (!entry || !SameText(entry, name)) continue;
      // The entry is read whole before any folder or file is created, so a CRC or read error
      // leaves nothing behind.
      std::string content = EntryContent(z.get(), static_cast<zip_uint64_t>(i), zipFile, entry);
      // The file gets the name as asked: asking for "A.XML" writes A.XML.
      std::string target = JoinFolder(destination, name);
      MakeDirs(ExtractFilePath(target));
      TLockedFileStream out(target, TLockedFileStream::Mode::Create);
      out.WriteString(content);
      out.Finish();
      written = true;
    }
  }
  return written;
}

std::string ListZip(const std::string& zipFile) {
  ZipPtr z = OpenArchive(zipFile);
  if (!z) return "";
  std::string list;
  zip_int64_t count = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0)
      throw EBackupError(ReadError(zipFile, zip_strerror(z.get())));
    // libzip's mtime comes from the entry's DOS time and is shown in local time.
    std::tm tm = LocalTime(st.mtime);
    char when[96];
    std::snprintf(when, sizeof when, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (i > 0) list += ",";
    list += std::string(st.name) + "\t" + std::to_string(st.size) + "\t" + when;
  }
  return list;
}

}  // namespace vexa
