/*
 * Tests the vexaBackups object through script-style calls on files with exactly set modification
 * times, checking archive bytes, names and contents. SetUp writes two XML files with fixed times
 * and a text file the masks leave out, registers the class and creates the object in an isolated
 * folder. Hostile, stored and damaged archives are made with libzip, the zip tool or raw bytes.
 * The unzip and zip tools run through the shell.
 */
#include "services/backups/vexaBackups.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "base/testing/test_files.h"
#include "frame/object_factory.h"
#include "services/backups/backup_archive.h"
#include "services/script_test_support.h"
#include "services/local_listing.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

// Local time as the file system keeps it.
time_t Local(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // With -1, mktime decides whether daylight saving applies, so the result is the wall-clock time
  // that backup names are built from.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

void SetTime(const std::string& path, time_t t) {
  // Sets both access and modification time; the code under test reads only the latter.
  timeval times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

class BackupsObject : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::IsolateThisTest();
    testing::WriteFile(dir + "/data/a.xml", "<form id=\"a\">альфа</form>");
    testing::WriteFile(dir + "/data/b.xml", "<form id=\"b\"/>");
    testing::WriteFile(dir + "/data/notes.txt", "not backed up");
    SetTime(dir + "/data/a.xml", Local(2024, 1, 31, 17, 45, 2));
    SetTime(dir + "/data/b.xml", Local(2023, 12, 1, 9, 0, 0));
    RegisterBackupsAutomationClasses();
    object = CreateAutomationObject("vexaBackups");
    ASSERT_EQ(object.Type(), VarType::Object);
  }
  // Invoke dispatches by method name as a script call would; Message returns the text of the error
  // the call raises.
  Variant Call(const char* name, std::vector<Variant> args) { return Invoke(*object.AsObject(), name, std::move(args)); }
  std::string Message(const char* name, std::vector<Variant> args) {
    return testing::CallError(*object.AsObject(), name, std::move(args));
  }

  std::string dir;
  Variant object;
};

TEST_F(BackupsObject, BackupIsNamedAfterTheNewestFileAndWrittenOnce) {
  const std::string dest = dir + "/backups";
  // The destination holds nothing yet, so a backup is needed.
  EXPECT_TRUE(Call("needBackup", {dest, dir + "/data/*.xml"}).AsBool());
  // a.xml is matched by both masks but stored once, and as the newest file (2024-01-31 17:45:02)
  // it names the archive.
  std::string written = Call("backup", {dest, dir + "/data/*.xml", dir + "/data/a.*"}).AsString();
  EXPECT_EQ(written, dest + "/20240131_174502.zip");
  ASSERT_TRUE(FileExists(written));
  // unzip -t tests every entry, checking the hand-built headers with an independent reader.
  EXPECT_EQ(Shell("unzip -tq '" + written + "' >/dev/null"), 0) << "another ZIP reader refuses the archive";
  zip_t* z = zip_open(written.c_str(), ZIP_RDONLY, nullptr);
  ASSERT_NE(z, nullptr);
  // Two entries, a.xml and b.xml; notes.txt is outside both masks.
  for (zip_uint64_t i = 0; i < 2; ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, i, 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
  }
  zip_discard(z);

  // Each matched file once, by its name without folder, dated with its time.
  EXPECT_EQ(Call("getFilesInZip", {written}).AsString(),
            "a.xml\t" + std::to_string(std::string("<form id=\"a\">альфа</form>").size()) +
                "\t31.01.2024 17:45:02,b.xml\t14\t01.12.2023 09:00:00");

  // Nothing changed: no second archive, and no backup needed.
  EXPECT_EQ(Call("backup", {dest, dir + "/data/*.xml"}).AsString(), "");
  // The folder still holds only the first archive.
  EXPECT_EQ(ListLocal(dest + "/*", ListKind::Files).size(), 1u);
  // The name's time equals the newest file's, and equal counts as backed up.
  EXPECT_FALSE(Call("needBackup", {dest, dir + "/data/*.xml"}).AsBool());

  // One file modified: needed again, and the new archive carries its time.
  SetTime(dir + "/data/b.xml", Local(2024, 2, 1, 8, 0, 10));
  // b.xml is now newest, and 2024-02-01 08:00:10 is later than the existing name.
  EXPECT_TRUE(Call("needBackup", {dest, dir + "/data/*.xml"}).AsBool());
  // The trailing slash on the destination is not doubled in the returned name.
  EXPECT_EQ(Call("backup", {dest + "/", dir + "/data/*.xml"}).AsString(), dest + "/20240201_080010.zip");
  EXPECT_FALSE(Call("needBackup", {dest, dir + "/data/*.xml"}).AsBool());
}

TEST_F(BackupsObject, ArchivesCarryTheFieldsOfTheBackupFormat) {
  testing::WriteFile(dir + "/data/отчёт.xml", "<form id=\"r\"/>");
  SetTime(dir + "/data/отчёт.xml", Local(2024, 1, 31, 17, 45, 2));
  const std::string zip = Call("backup", {dir + "/backups", dir + "/data/*.xml"}).AsString();
  ASSERT_FALSE(zip.empty());
  const std::string bytes = testing::ReadFile(zip);
  // Little-endian readers at byte offsets into the archive.
  auto u16 = [&](size_t at) { return uint8_t(bytes.at(at)) | uint32_t(uint8_t(bytes.at(at + 1))) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The end record (no comment) points at the central directory.
  const size_t end = bytes.size() - 22;
  // With no comment, the end record is the last 22 bytes: entry total at +10, directory offset at
  // +16.
  ASSERT_EQ(u32(end), 0x06054B50u);
  ASSERT_EQ(u16(end + 10), 3u);
  size_t at = u32(end + 16);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(u32(at), 0x02014B50u);
    // A central record is 46 fixed bytes followed by the name, whose length sits at +28.
    const std::string name = bytes.substr(at + 46, u16(at + 28));
    SCOPED_TRACE(name);
    names.push_back(name);
    EXPECT_EQ(u16(at + 4), 20u) << "version made by (and the system that made it: 0)";
    EXPECT_EQ(u16(at + 6), 20u) << "version needed";
    EXPECT_EQ(u16(at + 8), 0u) << "general-purpose flags";
    EXPECT_EQ(u16(at + 10), 8u) << "deflate";
    EXPECT_EQ(u16(at + 30), 0u) << "extra field";
    EXPECT_EQ(u16(at + 32), 0u) << "comment";
    EXPECT_EQ(u16(at + 36), 0u) << "internal attributes";
    EXPECT_EQ(u32(at + 38), 0u) << "external attributes";
    // The local header carries the same fields.
    const size_t local = u32(at + 42);
    EXPECT_EQ(u32(local), 0x04034B50u);
    // Version needed through extra-field length, 26 bytes, match between the two headers.
    EXPECT_EQ(bytes.substr(local + 4, 26), bytes.substr(at + 6, 26));
    // Nothing but the name follows the fixed part of a record.
    at += 46 + name.size();
  }
  // The last record ends exactly where the end record begins.
  EXPECT_EQ(at, end);
  // Entries follow listing order, with the non-ASCII name last.
  EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "b.xml", "отчёт.xml"}));
  EXPECT_EQ(Shell("unzip -tq '" + zip + "' >/dev/null"), 0) << "another ZIP reader refuses the archive";
  // A name beyond ASCII comes back as it was written.
  EXPECT_TRUE(Call("extractFileFromZip", {zip, "отчёт.xml", dir + "/out"}).AsBool());
  EXPECT_EQ(testing::ReadFile(dir + "/out/отчёт.xml"), "<form id=\"r\"/>");
}

TEST_F(BackupsObject, NothingToBackUpOrNowhereToPutIt) {
  struct Case {
    std::string dest, mask;
    bool needed;
  };
  // backup writes nothing in any case; needBackup is true only when files match and there is no
  // destination.
  const Case cases[] = {
      {dir + "/backups", dir + "/data/*.none", false},  // masks that match nothing
      {"", dir + "/data/*.xml", true},                   // matching files, no destination
      {"", dir + "/data/*.none", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest + " " + c.mask);
    EXPECT_EQ(Call("needBackup", {c.dest, c.mask}).AsBool(), c.needed);
    EXPECT_EQ(Call("backup", {c.dest, c.mask}).AsString(), "");
  }
  // No case reaches the point where the destination is created.
  EXPECT_FALSE(DirectoryExists(dir + "/backups"));
}

TEST_F(BackupsObject, ABackupNameThatIsNoDateIsAnError) {
  // Month 13 fails in BackupNameTime; the content does not matter, since only the name is read.
  testing::WriteFile(dir + "/backups/20241399_000000.zip", "");
  EXPECT_EQ(Message("needBackup", {dir + "/backups", dir + "/data/*.xml"}),
            "Неверная дата в имени резервной копии 20241399_000000.zip.");
}

TEST_F(BackupsObject, ExtractsNamedEntriesWithoutRegardToCase) {
  std::string zip = Call("backup", {dir + "/backups", dir + "/data/*.xml"}).AsString();
  const std::string out = dir + "/restored";
  struct Case {
    std::string names;
    bool result;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"a.xml,b.xml", true, {"a.xml", "b.xml"}},
      {" A.XML ", true, {"A.XML"}},
      {"c.xml", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    // Cleared each time so the file count reflects only this case.
    DeleteTree(out);
    EXPECT_EQ(Call("extractFileFromZip", {zip, c.names, out}).AsBool(), c.result);
    EXPECT_EQ(ListLocal(out + "/*", ListKind::Files).size(), c.files.size());
    for (const std::string& f : c.files) {
      // The upper-case request is compared with a.xml's content.
      std::string source = f == "A.XML" ? "a.xml" : f;
      EXPECT_EQ(testing::ReadFile(out + "/" + f), testing::ReadFile(dir + "/data/" + source));
    }
  }
  // Paths written with "\\" as old pages write them.
  auto backslashes = [](std::string p) {
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
  };
  // The archive path and the destination both given with backslashes still resolve.
  EXPECT_TRUE(Call("extractFileFromZip", {backslashes(zip), "b.xml", backslashes(out + "/win")}).AsBool());
  EXPECT_EQ(testing::ReadFile(out + "/win/b.xml"), testing::ReadFile(dir + "/data/b.xml"));
  // A missing archive gives false and an empty listing, not an error.
  EXPECT_FALSE(Call("extractFileFromZip", {dir + "/missing.zip", "a.xml", out}).AsBool());
  EXPECT_EQ(Call("getFilesInZip", {dir + "/missing.zip"}).AsString(), "");
}

TEST(BackupNames, CommaAndBlankSeparatedWithQuotes) {
  EXPECT_EQ(SplitNameList("a.xml,b.xml"), (std::vector<std::string>{"a.xml", "b.xml"}));
  EXPECT_EQ(SplitNameList("a.xml b.xml , c.xml"), (std::vector<std::string>{"a.xml", "b.xml", "c.xml"}));
  EXPECT_EQ(SplitNameList("\"my file.xml\",b.xml"), (std::vector<std::string>{"my file.xml", "b.xml"}));
  // A doubled quote inside quotes stands for one quote.
  EXPECT_EQ(SplitNameList("\"say \"\"hi\"\".txt\""), (std::vector<std::string>{"say \"hi\".txt"}));
  // An empty name between two commas is kept.
  EXPECT_EQ(SplitNameList("a,,b"), (std::vector<std::string>{"a", "", "b"}));
}

// An archive made by another program, with names a careless extractor would
// write outside its folder.
void WriteHostileZip(const std::string& path) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  static const char kText[] = "escaped";
  for (const char* name : {"../evil.txt", "sub/../../evil2.txt", "/tmp/abs-evil.txt", "sub/ok.txt", "my file.txt"}) {
    // With freep 0, libzip does not free the static text; zip_file_add takes over the source on
    // success.
    zip_source_t* s = zip_source_buffer(z, kText, sizeof kText - 1, 0);
    ASSERT_GE(zip_file_add(z, name, s, 0), 0) << name;
  }
  // zip_close writes the archive, with the names stored as given.
  ASSERT_EQ(zip_close(z), 0);
}

TEST_F(BackupsObject, NamesNeverLeaveTheTargetFolder) {
  const std::string zip = dir + "/hostile.zip";
  WriteHostileZip(zip);
  const std::string out = dir + "/target/inner";
  // Every name is refused before any entry is read: two for a ".." element, one for its leading
  // "/".
  EXPECT_FALSE(Call("extractFileFromZip", {zip, "../evil.txt,sub/../../evil2.txt,/tmp/abs-evil.txt", out}).AsBool());
  EXPECT_FALSE(FileExists(dir + "/target/evil.txt"));
  EXPECT_FALSE(FileExists(dir + "/target/evil2.txt"));
  EXPECT_FALSE(FileExists(out + "/tmp/abs-evil.txt"));
  // The absolute path was not written either.
  EXPECT_EQ(testing::ReadFileIfAny("/tmp/abs-evil.txt"), "");
  // Names inside the folder are fine, subfolders and blanks included.
  EXPECT_TRUE(Call("extractFileFromZip", {zip, "sub/ok.txt,\"my file.txt\"", out}).AsBool());
  EXPECT_EQ(testing::ReadFile(out + "/sub/ok.txt"), "escaped");
  EXPECT_EQ(testing::ReadFile(out + "/my file.txt"), "escaped");
  // No destination: nothing is written to the root.
  EXPECT_FALSE(Call("extractFileFromZip", {zip, "sub/ok.txt", ""}).AsBool());
}

TEST_F(BackupsObject, StoredEntriesOfOtherToolsAreReadAsTheyAreAndCheckedByCrc) {
  const std::string zip = dir + "/stored.zip";
  // -0 stores entries uncompressed, so the content appears as plain bytes; -X leaves out extra
  // file attributes.
  ASSERT_EQ(Shell("cd '" + dir + "/data' && zip -q -0 -X '" + zip + "' a.xml notes.txt"), 0);
  EXPECT_TRUE(Call("extractFileFromZip", {zip, "notes.txt", dir + "/out"}).AsBool());
  EXPECT_EQ(testing::ReadFile(dir + "/out/notes.txt"), "not backed up");
  // The listing gives the uncompressed size, 13 bytes.
  EXPECT_NE(Call("getFilesInZip", {zip}).AsString().find("notes.txt\t13\t"), std::string::npos);

  // One byte of the stored content changed: the CRC no longer matches.
  std::string bytes = testing::ReadFile(zip);
  // The content can be found in the raw bytes only because it is stored, not compressed.
  size_t at = bytes.find("not backed up");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'N';
  testing::WriteFile(zip, bytes);
  EXPECT_EQ(Message("extractFileFromZip", {zip, "notes.txt", dir + "/out2"}), "CRC Error in \"notes.txt\".");
  // The CRC error comes before any folder or file is written.
  EXPECT_FALSE(FileExists(dir + "/out2/notes.txt"));
}

TEST_F(BackupsObject, DamagedArchiveIsAnError) {
  // A local header signature followed by text, with no end record, so libzip refuses it on open.
  testing::WriteFile(dir + "/broken.zip", "PK\x03\x04 this is no archive");
  std::string message = Message("getFilesInZip", {dir + "/broken.zip"});
  EXPECT_EQ(message.rfind("Ошибка чтения архива " + dir + "/broken.zip. ", 0), 0u) << message;
  // Extraction fails at the same open, with the very same message.
  EXPECT_EQ(Message("extractFileFromZip", {dir + "/broken.zip", "a.xml", dir + "/out"}), message);
}

TEST(BackupsScript, APageBacksUpAndRestores) {
  // Skipped rather than failed when the program is not built.
  if (testing::VexaProgram().empty()) GTEST_SKIP() << "the vexa program is not built";
  const std::string data = vexa::testing::TestDataDir() + "/services/";
  std::string dir = testing::IsolateThisTest();
  testing::WriteFile(dir + "/data/a.xml", "<form id=\"a\"/>");
  testing::WriteFile(dir + "/data/b.xml", "<form id=\"b\"/>");
  auto run = testing::RunVexaScript({data + "backups_page.js", dir});
  EXPECT_EQ(run.status, 0) << run.err;
  // The script's whole output is compared with a stored expected output.
  EXPECT_EQ(run.out, testing::ReadFile(data + "backups_page.out")) << run.err;
  EXPECT_EQ(testing::ReadFile(dir + "/restored/b.xml"), "<form id=\"b\"/>");
}

}  // namespace
}  // namespace vexa
