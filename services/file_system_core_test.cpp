/*
 * Exercises TFileSystemCore on a fresh local folder per test, on a local test HTTP server that
 * answers vexafs commands, and on a headless user-interface service. Each test builds its inputs
 * with WriteFile and calls members of one TFileSystemCore. It then checks both the results and
 * what is left on disk, using ReadFile, FileExists and ListLocal. Together the tests pin down the
 * empty results of failures, the windows-1251 or UTF-8 choice for text, the mask rules of listings
 * and deletions, and the handle rules of script streams.
 */
#include "services/file_system_core.h"

#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "base/ui_services.h"
#include "base/work_folders.h"
#include "services/file_info.h"
#include "services/local_listing.h"
#include "services/test_http_server.h"
#include "base/testing/test_files.h"

namespace vexa {
namespace {

using testing::FreshFolder;
using testing::ReadFile;
using testing::WriteFile;

// Declaration that putXML writes at the head of every saved file; tests also use it to mark input
// files as windows-1251.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

TEST(FileSystemCore, GetFileCopiesOnlyWhenItMust) {
  std::string dir = FreshFolder("fs-getfile");
  WriteFile(dir + "/a.txt", "content");
  TFileSystemCore fs;
  // A plain local path with no target comes back as it is, with no copy made. With a target,
  // backslashes become slashes, missing folders are made and the copy's path is returned.
  EXPECT_EQ(fs.getFile(dir + "/a.txt"), dir + "/a.txt");
  EXPECT_EQ(fs.getFile(dir + "/a.txt", dir + "\\copy\\b.txt"), dir + "/copy/b.txt");
  EXPECT_EQ(ReadFile(dir + "/copy/b.txt"), "content");
  std::string temp = fs.getFile("file://" + dir + "/a.txt");
  EXPECT_NE(temp, dir + "/a.txt");
  EXPECT_NE(temp.find("vexaFileSystem/"), std::string::npos);
  EXPECT_EQ(ReadFile(temp), "content");
  // A missing source gives "" and creates no target file.
  EXPECT_EQ(fs.getFile(dir + "/missing.txt", dir + "/c.txt"), "");
  EXPECT_FALSE(FileExists(dir + "/c.txt"));
}

// A file server that refuses (status 400 or more) with bodies that would
// read as success: every member gives its failure result, and no local
// file is made or replaced.
TEST(FileSystemCore, VexafsRefusalsGiveTheMembersFailureResults) {
  ::vexa::testing::TestHttpServer server([](const ::vexa::testing::RecordedRequest& r) {
    // The server answers by the command header, and each body is chosen so that, read alone, it
    // would pass as a valid answer to that command.
    std::string command = r.Header("vexa-FS-command");
    std::string body = command == "age" || command == "size" ? "123"
                       : command == "md5"                     ? "0123456789abcdef0123456789abcdef"
                       : command == "files" || command == "merge" ? kDecl + "<files/>"
                       : command == "get"                     ? "<form>not the file</form>"
                                                              : "OK";
    // Uploads are refused with 507 and everything else with 403, so only the status marks the
    // failure.
    return ::vexa::testing::TestHttpServer::Answer(command == "put" ? 507 : 403, body);
  });
  std::string dir = FreshFolder("fs-refused");
  WriteFile(dir + "/local.txt", "old");
  std::string url = "vexafs://ann:wrong@" + server.Host() + "/x.xml";
  TFileSystemCore fs;
  EXPECT_EQ(fs.getString(url), "");
  EXPECT_EQ(fs.getXML(url).kind, TDomValue::Kind::Null);
  // A refused download must neither overwrite an existing target nor create a new one; the listing
  // below checks that the folder still holds only local.txt.
  EXPECT_EQ(fs.getFile(url, dir + "/local.txt"), "");
  EXPECT_EQ(ReadFile(dir + "/local.txt"), "old");
  EXPECT_EQ(fs.getFile(url, dir + "/new.txt"), "");
  EXPECT_EQ(fs.getFile(url), "");
  EXPECT_EQ(ListLocal(dir + "/*", ListKind::Files), std::vector<std::string>{dir + "/local.txt"});
  EXPECT_FALSE(fs.copyURLS(url, dir + "/local.txt"));
  EXPECT_EQ(ReadFile(dir + "/local.txt"), "old");

  EXPECT_FALSE(fs.putString("text", url));
  EXPECT_FALSE(fs.putXML("<a/>", url));
  EXPECT_FALSE(fs.putFile(dir + "/local.txt", url));
  EXPECT_FALSE(fs.copyURLS(dir + "/local.txt", url));
  EXPECT_FALSE(fs.deleteFiles(url));
  EXPECT_FALSE(fs.deleteFolders(url));
  EXPECT_FALSE(fs.copyDir(url, url));
  // On refusal the numeric queries give 0 and the digest gives "", ignoring the 123 and the digest
  // in the bodies.
  EXPECT_EQ(fs.getAge(url), 0);
  EXPECT_EQ(fs.getSize(url), 0);
  EXPECT_EQ(fs.getMd5(url), "");
  EXPECT_EQ(fs.getFilesXML(url).kind, TDomValue::Kind::Null);
  EXPECT_EQ(fs.getFoldersXML(url).kind, TDomValue::Kind::Null);
  EXPECT_EQ(fs.getMergedXML(url).kind, TDomValue::Kind::Null);
}

TEST(FileSystemCore, PutXmlWritesTheDocumentElementInWindows1251) {
  std::string dir = FreshFolder("fs-putxml");
  TFileSystemCore fs;
  // An empty DOM text still writes a file, with an empty tarmilon element as its root; createDOM()
  // with no root gives the same file.
  ASSERT_TRUE(fs.putXML("", dir + "/empty.xml"));
  EXPECT_EQ(ReadFile(dir + "/empty.xml"), kDecl + "\n\r<tarmilon></tarmilon>");
  ASSERT_TRUE(fs.putXML(fs.createDOM(), dir + "/empty2.xml"));
  EXPECT_EQ(ReadFile(dir + "/empty2.xml"), kDecl + "\n\r<tarmilon></tarmilon>");

  // The input puts a comment and processing instructions around the root, and has Cyrillic text
  // and a character outside windows-1251.
  std::string dom = "<?xml version=\"1.0\"?><!-- dropped --><form id=\"Ф1\"><col n=\"1\">Привет 中</col></form><?pi dropped?>";
  ASSERT_TRUE(fs.putXML(dom, dir + "/f.xml"));
  // Only the document element is written. Cyrillic becomes single windows-1251 bytes, and the
  // character outside that code page becomes a numeric character reference, which getXML turns
  // back into UTF-8.
  EXPECT_EQ(ReadFile(dir + "/f.xml"),
            kDecl + "\n\r<form id=\"\xD4" "1\"><col n=\"1\">\xCF\xF0\xE8\xE2\xE5\xF2 &#20013;</col></form>");
  TDomValue back = fs.getXML(dir + "/f.xml");
  ASSERT_EQ(back.kind, TDomValue::Kind::Document);
  EXPECT_NE(back.xml.find("<col n=\"1\">Привет 中</col>"), std::string::npos) << back.xml;

  // Reversed layout on disk, plain again when read back reversed.
  ASSERT_TRUE(fs.putXML("<form><col n=\"1\">abc</col></form>", dir + "/r.xml", true));
  // With reverse set, text content is stored reversed (abc as cba), and getXML with reverse
  // restores it.
  EXPECT_NE(ReadFile(dir + "/r.xml").find("<col n=\"1\">cba</col>"), std::string::npos);
  EXPECT_NE(fs.getXML(dir + "/r.xml", true).xml.find("<col n=\"1\">abc</col>"), std::string::npos);

  WriteFile(dir + "/bad.xml", "<form><unclosed></form>");
  // Malformed XML and a missing file both give Null, not a Document with empty text.
  EXPECT_EQ(fs.getXML(dir + "/bad.xml").kind, TDomValue::Kind::Null);
  EXPECT_EQ(fs.getXML(dir + "/missing.xml").kind, TDomValue::Kind::Null);
  EXPECT_FALSE(fs.putXML("<a/>", "mk:@MSITStore:/x.chm::/a.xml"));
  // With a root name, createDOM returns the XML text of a new document; a name that is not a valid
  // XML name throws.
  EXPECT_EQ(fs.createDOM("root"), "<?xml version=\"1.0\"?>\n<root/>\n");
  EXPECT_THROW(fs.createDOM("1 bad"), std::invalid_argument);
}

TEST(FileSystemCore, ListingsMergeAndDelete) {
  std::string dir = FreshFolder("fs-list");
  WriteFile(dir + "/data/a/forms/one.xml", "<one/>");
  MakeDirs(dir + "/data/b/FORMS");
  WriteFile(dir + "/data/b/FORMS/Two.XML", kDecl + "\r\n\r\n<two>\xC4\xE2\xE0</two>");
  WriteFile(dir + "/data/c/other/three.xml", "<three/>");
  WriteFile(dir + "/data/a/forms/x & y.xml", "<xy/>");
  TFileSystemCore fs;

  // Each * in the mask matches one path level and matching ignores case, so b/FORMS/Two.XML is
  // listed while c/other is not.
  TDomValue files = fs.getFilesXML(dir + "/data/*/forms/*.xml");
  ASSERT_EQ(files.kind, TDomValue::Kind::Document);
  EXPECT_NE(files.xml.find("<file>" + dir + "/data/a/forms/one.xml</file>"), std::string::npos) << files.xml;
  // Paths are XML-escaped inside the file elements.
  EXPECT_NE(files.xml.find("<file>" + dir + "/data/a/forms/x &amp; y.xml</file>"), std::string::npos);
  EXPECT_NE(files.xml.find("<file>" + dir + "/data/b/FORMS/Two.XML</file>"), std::string::npos);
  EXPECT_EQ(files.xml.find("three"), std::string::npos);

  // Backslashes in the mask come back as slashes in the listed folders.
  TDomValue folders = fs.getFoldersXML(dir + "\\data\\*");
  EXPECT_NE(folders.xml.find("<folder>" + dir + "/data/c</folder>"), std::string::npos) << folders.xml;
  // An unknown scheme gives Empty, unlike the Null of an address that fails.
  EXPECT_EQ(fs.getFilesXML("ftp://srv/*").kind, TDomValue::Kind::Empty);

  TDomValue merged = fs.getMergedXML(dir + "/data/b/*/*.xml");
  // Merging decodes the windows-1251 file and places the root of each matching file inside a
  // merged element.
  EXPECT_NE(merged.xml.find("<merged>\n<two>Два</two>\n</merged>"), std::string::npos) << merged.xml;
  WriteFile(dir + "/data/b/FORMS/broken.xml", "<broken>");
  // A single unparsable file turns the whole merge into a Document with empty text.
  EXPECT_EQ(fs.getMergedXML(dir + "/data/b/*/*.xml").xml, "");  // a document whose load failed

  // A mask that matches nothing counts as success.
  EXPECT_TRUE(fs.deleteFiles(dir + "/nothing/*.xml"));
  EXPECT_TRUE(fs.deleteFiles(dir + "/data/a/forms/*.xml"));
  EXPECT_FALSE(FileExists(dir + "/data/a/forms/one.xml"));
  // ? matches one-letter folder names; b goes along with its contents, while the parent folder
  // stays.
  EXPECT_TRUE(fs.deleteFolders(dir + "/data/?"));
  EXPECT_FALSE(DirectoryExists(dir + "/data/b"));
  EXPECT_TRUE(DirectoryExists(dir + "/data"));
}

TEST(FileSystemCore, AgesSizesDigests) {
  std::string dir = FreshFolder("fs-facts");
  WriteFile(dir + "/empty", "");
  WriteFile(dir + "/abc", "abc");
  TFileSystemCore fs;
  // A missing local file gives the digest "0", while an unknown scheme gives "".
  EXPECT_EQ(fs.getMd5(dir + "/missing"), "0");
  EXPECT_EQ(fs.getMd5(dir + "/empty"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(fs.getMd5(dir + "/abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(fs.getMd5("ftp://x/y"), "");
  // A folder has no age and gives 0.
  EXPECT_EQ(fs.getAge(dir), 0);
  EXPECT_EQ(fs.getAge(dir + "/missing"), 0);
  int32_t age = fs.getAge(dir + "/abc");
  // The age is a packed DOS date and time, and its top seven bits count years from 1980.
  EXPECT_GE((static_cast<uint32_t>(age) >> 25) + 1980, 2024u);
  EXPECT_EQ(fs.getSize(dir + "/abc"), 3);
  // getSize accepts a mask; here a* matches only abc.
  EXPECT_EQ(fs.getSize(dir + "/a*"), 3);
  EXPECT_EQ(fs.getSize(dir + "/missing"), 0);
  // 13.12.2026 10:20:30 packs as date (46 << 9 | 12 << 5 | 13) and time (10 << 11 | 20 << 5 | 15).
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from zero; tm_isdst -1 lets mktime decide daylight saving
  // for local time.
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 13, t.tm_hour = 10, t.tm_min = 20, t.tm_sec = 30, t.tm_isdst = -1;
  EXPECT_EQ(PackedDosDateTime(std::mktime(&t)), ((46u << 9 | 12u << 5 | 13u) << 16) | (10u << 11 | 20u << 5 | 15u));
}

TEST(FileSystemCore, ScriptStreamsStringsAndCopies) {
  std::string dir = FreshFolder("fs-streams");
  TFileSystemCore fs;
  int32_t w = fs.getWriteStream(dir + "/s.txt");
  ASSERT_NE(w, 0);
  // write returns a byte count: each of the two Cyrillic letters takes one windows-1251 byte, so
  // the result is four.
  EXPECT_EQ(fs.write(w, "Да, "), 4);
  EXPECT_EQ(fs.write(w, "yes"), 3);
  // Nothing reaches the file before closeStream.
  EXPECT_FALSE(FileExists(dir + "/s.txt"));
  fs.closeStream(w);
  EXPECT_EQ(ReadFile(dir + "/s.txt"), "\xC4\xE0, yes");
  // A closed handle is unknown, so writing to it or closing it again throws invalid_argument.
  EXPECT_THROW(fs.write(w, "x"), std::invalid_argument);
  EXPECT_THROW(fs.closeStream(w), std::invalid_argument);

  int32_t r = fs.getReadStream(dir + "/s.txt");
  ASSERT_NE(r, 0);
  // Handles are not reused after a close.
  EXPECT_NE(r, w);
  // read counts bytes but returns them decoded, so two bytes give two Cyrillic letters.
  EXPECT_EQ(fs.read(r, 2), "Да");
  EXPECT_EQ(fs.read(r, 100), ", yes");
  // At end of file, read keeps returning "" instead of failing.
  EXPECT_EQ(fs.read(r, 100), "");
  EXPECT_EQ(fs.read(r, 100), "");
  fs.closeStream(r);
  EXPECT_EQ(fs.getReadStream(dir + "/missing"), 0);
  // Closed streams leave the table, and a failed open adds nothing to it.
  EXPECT_EQ(fs.OpenStreams(), 0u);

  // Text that fits windows-1251 is stored in it, while text beyond it is stored as UTF-8;
  // getString reads both back unchanged.
  EXPECT_TRUE(fs.putString("Привет", dir + "/cyr.txt"));
  EXPECT_EQ(ReadFile(dir + "/cyr.txt"), "\xCF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ(fs.getString(dir + "/cyr.txt"), "Привет");
  EXPECT_TRUE(fs.putString("中文 Привет", dir + "/wide.txt"));  // beyond windows-1251: UTF-8
  EXPECT_EQ(fs.getString(dir + "/wide.txt"), "中文 Привет");
  EXPECT_EQ(fs.getString(dir + "/missing"), "");

  WriteFile(dir + "/target.txt", "old");
  EXPECT_FALSE(fs.putFile(dir + "/missing", dir + "/target.txt"));
  EXPECT_EQ(ReadFile(dir + "/target.txt"), "old");
  // The file_zip scheme compresses on put and decompresses on copy, so the round trip matches the
  // source.
  EXPECT_TRUE(fs.putFile(dir + "/cyr.txt", "file_zip://" + dir + "/cyr.gz"));
  EXPECT_TRUE(fs.copyURLS("file_zip://" + dir + "/cyr.gz", dir + "/back.txt"));
  EXPECT_EQ(ReadFile(dir + "/back.txt"), ReadFile(dir + "/cyr.txt"));
  // A missing source makes copyURLS fail without creating the target.
  EXPECT_FALSE(fs.copyURLS(dir + "/missing", dir + "/never.txt"));
  EXPECT_FALSE(FileExists(dir + "/never.txt"));

  WriteFile(dir + "/src/one.txt", "1");
  WriteFile(dir + "/src/noext", "2");
  WriteFile(dir + "/src/sub/deep.txt", "3");
  // copyDir creates missing destination folders and copies the top-level files, with or without an
  // extension, but not subfolders.
  EXPECT_TRUE(fs.copyDir(dir + "/src", dir + "/dst/new"));
  EXPECT_EQ(ReadFile(dir + "/dst/new/one.txt"), "1");
  EXPECT_EQ(ReadFile(dir + "/dst/new/noext"), "2");
  EXPECT_FALSE(FileExists(dir + "/dst/new/sub/deep.txt"));
}

TEST(FileSystemCore, ViewFileShowsATemporaryCopy) {
  std::string dir = FreshFolder("fs-view");
  WriteFile(dir + "/report.pdf", "%PDF");
  // The headless service records requests instead of acting on them, so the test can inspect what
  // viewFile asked to open.
  HeadlessUiServices ui;
  SetUiServices(&ui);
  TFileSystemCore fs;
  fs.viewFile(dir + "/report.pdf", "--page 2");
  // Unset so the global service no longer points at this test's local object.
  SetUiServices(nullptr);
  ASSERT_EQ(ui.Log().size(), 1u);
  EXPECT_EQ(ui.Log()[0].kind, "open");
  std::string shown = ui.Log()[0].text;
  // viewFile opens a temporary copy in a vexafs folder that keeps the extension, not the original
  // file.
  EXPECT_NE(shown, dir + "/report.pdf");
  EXPECT_NE(shown.find("/vexafs/"), std::string::npos);
  EXPECT_EQ(shown.substr(shown.size() - 4), ".pdf");
  EXPECT_EQ(ReadFile(shown), "%PDF");
}

}  // namespace
}  // namespace vexa
