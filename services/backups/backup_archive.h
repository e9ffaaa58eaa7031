#pragma once
// Dated ZIP backups of the user's data files, and reading ZIP files back:
// the work of the vexaBackups object as plain C++.
//
// A backup is one ZIP file in the destination folder named after the
// modification time of the newest file in it (local time,
// "YYYYMMDD_HHMMSS.zip"); its entries are the files' names without their
// folders, dated with the files' times, compressed with deflate, in the
// fields of the backup format (version 20, no flags, no attributes, no
// extra fields). Archives are read with libzip: entries stored without
// compression by other tools are taken as they are, deflated ones are
// inflated and their CRC-32 checked.

#include <stdexcept>
#include <string>
#include <vector>

namespace vexa {

// A damaged archive, a CRC mismatch ("CRC Error in \"name\"."), a backup
// name that is no date. The message is the user's.
class EBackupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files matched by the non-empty masks, in listing order, each once.
std::vector<std::string> ExpandMasks(const std::vector<std::string>& masks);

// Writes the backup of the files matched by `masks` into `destination`
// (created with its parents) and returns the archive's full name. Returns ""
// and writes nothing when `destination` is empty, when no file could be
// read, or when the archive of that time exists already.
std::string WriteBackup(const std::string& destination, const std::vector<std::string>& masks);

// True when the files matched by `masks` are newer than every backup in
// `destination` (to the two seconds of ZIP times); false when nothing
// matches. An empty destination with matching files needs a backup.
// Throws EBackupError for a backup whose name is not a valid time.
bool NeedsBackup(const std::string& destination, const std::vector<std::string>& masks);

// The names of a comma-separated list as a script writes it: "," and
// blanks separate names, double quotes enclose a name holding blanks.
std::vector<std::string> SplitNameList(const std::string& list);

// Extracts the entries whose names equal one of `names` (without regard to
// case) to `destination` + "/" + the name asked for. A name that would land
// outside `destination` (absolute, or with a ".." element) is never
// written. True when at least one entry was written; false when the
// archive does not exist or nothing matched. Throws EBackupError when the
// archive or an entry cannot be read.
bool ExtractFromZip(const std::string& zipFile, const std::string& names, const std::string& destination);

// "name\tsize\tDD.MM.YYYY hh:mm:ss" for every entry, joined by ","; "" when
// the archive does not exist. Throws EBackupError for a damaged archive.
std::string ListZip(const std::string& zipFile);

}  // namespace vexa
