// The remote file protocol end to end: the client of the address layer
// against the real vexafs-server program.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "base/work_folders.h"
#include "services/address.h"
#include "services/file_info.h"
#include "services/file_system_core.h"
#include "services/local_listing.h"
#include "services/vexafs_client.h"
#include "tools/vexafs_server/server_process.h"

namespace vexa::vexafs {
namespace {

using testing::Put;
using testing::RawExchange;
using testing::ServerProcess;
using testing::Slurp;

// The content, or "<refused NNN>" when the server answered with a failure
// status.
std::string Get(const std::string& address) {
  // A null stream means no request could be opened at all. That is reported apart from a server
  // refusal.
  TStreamPtr s = OpenReadStream(address);
  if (!s) return "<no stream>";
  try {
    // The failure status surfaces only while reading, as an EHttpStatusError.
    return s->ReadAll();
  } catch (const EHttpStatusError& e) {
    return "<refused " + std::to_string(e.Status()) + ">";
  }
}

// False when the server refused to store it.
bool Store(const std::string& address, const std::string& content) {
  // The body is only sent, and the answer checked, in Finish. WriteString alone cannot fail on
  // refusal.
  TStreamPtr s = OpenWriteStream(address);
  if (!s) return false;
  s->WriteString(content);
  try {
    s->Finish();
  } catch (const EHttpStatusError&) {
    return false;
  }
  return true;
}

std::string Query(const std::string& command, const std::string& address, const std::string& path = "") {
  TAddress a = ParseAddress(address);
  // A non-empty `path` replaces the address's own path. This lets copydir send "source
  // destination" as one argument.
  return VexafsQuery(command, a, path.empty() ? a.path : path);
}

class VexafsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own empty root folder, named after the test.
    root_ = testing::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The accounts file is a sibling of the root folder, not a path below it.
    accounts_ = root_ + ".accounts";
    std::string line;
    // The server program prints an account line for the password given on standard input. ann gets
    // "write", while bob has no rights argument and serves as the reader.
    ASSERT_EQ(ServerProcess::RunToEnd({"--hash-password", "ann", "write"}, "s3cret pass\n", line), 0);
    std::string reader;
    ASSERT_EQ(ServerProcess::RunToEnd({"--hash-password", "bob"}, "bobs\n", reader), 0);
    Put(accounts_, "# test accounts\n" + line + reader);
    // The server is started only after the accounts file is complete.
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{"--root", root_, "--accounts", accounts_});
  }
  std::string Url(const std::string& path, const std::string& user = "ann:s3cret pass@") const {
    // The default credentials contain a blank, so user information with a space is exercised on
    // every call.
    return "vexafs://" + user + server_->Host() + "/" + path;
  }
  std::string ZipUrl(const std::string& path) const {
    // The zip scheme makes the client gzip bodies both ways.
    return "vexafs_zip://ann:s3cret pass@" + server_->Host() + "/" + path;
  }

  std::string root_, accounts_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(VexafsServerTest, PutAndGetPlainAndZipped) {
  std::string big;
  // 50000 elements of 17 bytes plus their digits give 850000 + 238890 = 1088890 bytes, many times
  // the server's 64 KiB copy buffer.
  for (int i = 0; i < 50000; ++i) big += "<col n=\"" + std::to_string(i) + "\">v</col>";
  ASSERT_TRUE(Store(Url("reports/2026/f.xml"), big));
  // The file is checked on the server's disk, not only read back, and its folders were created by
  // the put.
  EXPECT_EQ(Slurp(root_ + "/reports/2026/f.xml"), big);
  EXPECT_EQ(Get(Url("reports/2026/f.xml")), big);

  // zipped: gzip on the wire both ways, plain on the server's disk
  ASSERT_TRUE(Store(ZipUrl("z/g.xml"), "zipped content"));
  EXPECT_EQ(Slurp(root_ + "/z/g.xml"), "zipped content");
  EXPECT_EQ(Get(ZipUrl("z/g.xml")), "zipped content");
  EXPECT_EQ(Get(ZipUrl("reports/2026/f.xml")), big);

  // An empty file is written too, and read back empty.
  ASSERT_TRUE(Store(Url("empty.txt"), ""));
  EXPECT_TRUE(FileExists(root_ + "/empty.txt"));
  EXPECT_EQ(Get(Url("empty.txt")), "");
  // A missing file cannot be read (also zipped), and reading past the end stays at nothing.
  EXPECT_EQ(Get(Url("missing.xml")), "<refused 404>");
  EXPECT_EQ(Get(ZipUrl("missing.xml")), "<refused 404>");
  // A read stream is also opened directly on the non-zipped URL, to check Read past the end.
  TStreamPtr s = OpenReadStream(Url("z/g.xml"));
  ASSERT_TRUE(s);
  char buf[64];
  // "zipped content" is 14 bytes, all of which fit in the first read. Later reads keep returning
  // 0.
  EXPECT_EQ(s->Read(buf, sizeof buf), 14u);
  EXPECT_EQ(s->Read(buf, sizeof buf), 0u);
  EXPECT_EQ(s->Read(buf, sizeof buf), 0u);
}

TEST_F(VexafsServerTest, ListingsWithWildcardsInFolderElements) {
  Put(root_ + "/data/a/forms/one.xml", "<a/>");
  Put(root_ + "/data/b/forms/TWO.XML", "<b/>");
  Put(root_ + "/data/b/forms/skip.txt", "x");
  Put(root_ + "/data/c/other/three.xml", "<c/>");
  // The ampersand in this name checks XML escaping in listings.
  Put(root_ + "/data/a & b.xml", "<d/>");
  std::string files = Query("files", Url("data/*/forms/*.xml"));
  EXPECT_NE(files.find("<file>data/a/forms/one.xml</file>"), std::string::npos) << files;
  EXPECT_NE(files.find("<file>data/b/forms/TWO.XML</file>"), std::string::npos) << files;
  // Only .xml names match, case-insensitively, as TWO.XML shows. The .txt file and the folder not
  // named "forms" are left out.
  EXPECT_EQ(files.find("skip.txt"), std::string::npos);
  EXPECT_EQ(files.find("three"), std::string::npos);
  // rfind with position 0 tests the prefix: the listing must start with the windows-1251
  // declaration and CRLF line ends.
  EXPECT_EQ(files.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<files>\r\n", 0), 0u);
  EXPECT_NE(Query("files", Url("data/*.xml")).find("<file>data/a &amp; b.xml</file>"), std::string::npos);
  std::string folders = Query("folders", Url("data/*"));
  // Folders are listed in name order.
  EXPECT_NE(folders.find("<folder>data/a</folder>\r\n<folder>data/b</folder>\r\n<folder>data/c</folder>"),
            std::string::npos)
      << folders;

  std::string merged = Query("merge", Url("data/*/forms/*.xml"));
  // The bodies of both matched documents are merged in order.
  EXPECT_NE(merged.find("<merged>\r\n<a/>\r\n<b/>\r\n</merged>"), std::string::npos) << merged;
}

TEST_F(VexafsServerTest, DeleteCopydirAgeSizeMd5) {
  // Deleting a pattern that matches nothing still answers OK.
  EXPECT_EQ(Query("delete", Url("nothing/*.xml")), "OK");
  Put(root_ + "/src/a.txt", "aaa");
  Put(root_ + "/src/b.txt", "");
  Put(root_ + "/src/sub/c.txt", "not copied");
  // The root URL carries the explicit "source destination" path. Only the files directly in src
  // are copied.
  EXPECT_EQ(Query("copydir", Url(""), "src dest/new"), "OK");
  EXPECT_EQ(Slurp(root_ + "/dest/new/a.txt"), "aaa");
  EXPECT_TRUE(FileExists(root_ + "/dest/new/b.txt"));
  EXPECT_FALSE(DirectoryExists(root_ + "/dest/new/sub"));

  EXPECT_EQ(Query("size", Url("src/a.txt")), "3");
  EXPECT_EQ(Query("size", Url("src/missing")), "0");
  EXPECT_EQ(Query("md5", Url("src/missing")), "0");
  // b.txt is empty, so this is the MD5 of zero bytes.
  EXPECT_EQ(Query("md5", Url("src/b.txt")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Query("md5", Url("src/a.txt")), "47bce5c74f589f4867dbd57e9ca9f808");
  // The age is the server's int32 reading of the same file age that the test reads locally.
  EXPECT_EQ(Query("age", Url("src/a.txt")), std::to_string(static_cast<int32_t>(FileAge(root_ + "/src/a.txt"))));
  // A folder and a missing path both answer 0.
  EXPECT_EQ(Query("age", Url("src")), "0");
  EXPECT_EQ(Query("age", Url("missing")), "0");

  EXPECT_EQ(Query("delete", Url("src/*.txt")), "OK");
  EXPECT_FALSE(FileExists(root_ + "/src/a.txt"));
  EXPECT_TRUE(FileExists(root_ + "/src/sub/c.txt"));
  // "s*" matches the folder src, which goes with its contents, while the root itself stays.
  EXPECT_EQ(Query("delete", Url("s*")), "OK");
  EXPECT_FALSE(DirectoryExists(root_ + "/src"));
  EXPECT_TRUE(DirectoryExists(root_));
}

TEST_F(VexafsServerTest, RefusesWrongPasswordsPathsOutsideTheRootAndReaders) {
  std::string outside = root_ + "-outside";
  DeleteTree(outside);
  Put(outside + "/secret.txt", "secret");
  // A link inside the root points to a folder outside it.
  ASSERT_EQ(::symlink(outside.c_str(), (root_ + "/link").c_str()), 0);
  Put(root_ + "/in.txt", "inside");

  EXPECT_EQ(Get(Url("in.txt")), "inside");
  // A wrong password, an unknown login and no login are all refused alike.
  EXPECT_EQ(Get(Url("in.txt", "ann:wrong@")), "<refused 403>");
  EXPECT_EQ(Get(Url("in.txt", "nobody:x@")), "<refused 403>");
  EXPECT_EQ(Get(Url("in.txt", "")), "<refused 403>");  // no anonymous access with an accounts file
  EXPECT_EQ(Get(Url("in.txt", "bob:bobs@")), "inside");
  // bob may read but not write. A refused delete query throws instead of returning text.
  EXPECT_THROW(Query("delete", Url("in.txt", "bob:bobs@")), EHttpStatusError);
  EXPECT_FALSE(Store(Url("in.txt", "bob:bobs@"), "overwritten"));
  EXPECT_EQ(Slurp(root_ + "/in.txt"), "inside");

  // Three ways out of the root: climbing with "..", following the link, and climbing after a
  // folder element.
  for (std::string path : {"../" + ExtractFileName(outside) + "/secret.txt", std::string("link/secret.txt"),
                           std::string("a/../../x")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Get(Url(path)), "<refused 403>");
    TFileSystemCore fs;
    // Whatever md5 answers, it must not be the outside file's hash.
    EXPECT_NE(fs.getMd5(Url(path)), FileMd5(outside + "/secret.txt"));
    EXPECT_EQ(fs.getFilesXML(Url(path)).xml.find("secret"), std::string::npos);
    EXPECT_FALSE(Store(Url(path), "planted"));
  }
  EXPECT_EQ(Slurp(outside + "/secret.txt"), "secret");
  EXPECT_EQ(Query("files", Url("link/*")).find("secret"), std::string::npos);
  EXPECT_EQ(Query("delete", Url("link/*")), "OK");
  EXPECT_TRUE(FileExists(outside + "/secret.txt"));
  // Deleting the link itself unlinks it.
  EXPECT_EQ(Query("delete", Url("link")), "OK");  // the link goes, not what it points to
  EXPECT_TRUE(FileExists(outside + "/secret.txt"));

  std::string log = server_->Log();
  // The log records command, login, path and status, for both the allowed and the refused read.
  EXPECT_NE(log.find(" get ann in.txt 200"), std::string::npos) << log;
  EXPECT_NE(log.find(" get ann in.txt 403"), std::string::npos) << log;
  // No password may appear in the log, whether right or wrong.
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(log.find("wrong"), std::string::npos);
  EXPECT_EQ(log.find("bobs"), std::string::npos);
}

// The file system object's members over vexafs: answers used as the
// protocol says.
TEST_F(VexafsServerTest, FileSystemMembersOverTheProtocol) {
  TFileSystemCore fs;
  // An empty document is written as the declaration, "\n\r" and the empty root element.
  ASSERT_TRUE(fs.putXML(fs.createDOM(), Url("x/empty.xml")));
  EXPECT_EQ(Slurp(root_ + "/x/empty.xml"),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n\r<tarmilon></tarmilon>");
  // The Cyrillic text crosses gzip and the server's encoding and must come back unchanged.
  ASSERT_TRUE(fs.putXML("<form><col n=\"1\">Сумма</col></form>", ZipUrl("x/f.xml")));
  TDomValue dom = fs.getXML(ZipUrl("x/f.xml"));
  ASSERT_EQ(dom.kind, TDomValue::Kind::Document);
  EXPECT_NE(dom.xml.find("<col n=\"1\">Сумма</col>"), std::string::npos) << dom.xml;

  EXPECT_EQ(fs.getMd5(Url("x/missing")), "0");
  ASSERT_TRUE(fs.putString("", Url("x/empty.txt")));
  EXPECT_EQ(fs.getMd5(Url("x/empty.txt")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_TRUE(fs.deleteFiles(Url("nothing/*")));
  // 45 bytes of declaration, 2 line-end bytes and 21 bytes of element make 68.
  EXPECT_EQ(fs.getSize(Url("x/empty.xml")), 68);
  EXPECT_EQ(fs.getAge(Url("x/empty.xml")), static_cast<int32_t>(FileAge(root_ + "/x/empty.xml")));
  EXPECT_NE(fs.getAge(Url("x/empty.xml")), 0);

  TDomValue files = fs.getFilesXML(Url("x/*.xml"));
  ASSERT_EQ(files.kind, TDomValue::Kind::Document);
  EXPECT_NE(files.xml.find("<file>x/empty.xml</file>"), std::string::npos) << files.xml;
  // A refused listing comes back as a Null value rather than a document.
  EXPECT_EQ(fs.getFilesXML(Url("x/*.xml", "ann:wrong@")).kind, TDomValue::Kind::Null);
  EXPECT_FALSE(fs.deleteFiles(Url("x/*.xml", "ann:wrong@")));

  int32_t h = fs.getReadStream(Url("x/empty.xml"));
  // A handle of 0 would mean the stream could not be opened.
  ASSERT_NE(h, 0);
  // One read of up to 1000 bytes returns the whole 68-byte file. Later reads return nothing.
  EXPECT_EQ(fs.read(h, 1000).size(), 68u);
  EXPECT_EQ(fs.read(h, 1000), "");
  EXPECT_EQ(fs.read(h, 1000), "");
  fs.closeStream(h);

  EXPECT_TRUE(fs.copyDir(Url("x"), Url("copy")));
  EXPECT_TRUE(FileExists(root_ + "/copy/f.xml"));
  EXPECT_TRUE(fs.deleteFolders(Url("copy")));
  EXPECT_FALSE(DirectoryExists(root_ + "/copy"));
}

// A body that breaks off or does not unpack never replaces the file.
TEST(VexafsServer, IncompleteUploadsLeaveTheOldFile) {
  // This server has no accounts file, and anonymous clients get write rights.
  std::string root = testing::FreshFolder("incomplete");
  Put(root + "/f.xml", "old content");
  ServerProcess server({"--root", root, "--anonymous", "write"});
  // The head lacks the blank line, so each request appends its own headers and the terminating
  // CRLF pair.
  const std::string head = "POST / HTTP/1.0\r\nvexa-FS-command: put\r\nvexa-FS-path: f.xml\r\n";
  // Cut short: the client goes away in the middle of the body.
  int fd = testing::ConnectLoopback(server.Port());
  ASSERT_GE(fd, 0);
  // Content-Length promises 1000 bytes, but only 15 arrive before the connection closes.
  testing::SendAll(fd, head + "Content-Length: 1000\r\n\r\nonly part of it");
  ::close(fd);
  const std::string damaged("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage!", 18);
  // The 18-byte body is declared zipped but cannot be unpacked, so the put must fail with 500.
  std::string answer = RawExchange(server.Port(), head + "vexa-FS-zipped: 1\r\nContent-Length: 18\r\n\r\n" + damaged);
  EXPECT_NE(answer.find("500"), std::string::npos) << answer;
  EXPECT_EQ(Slurp(root + "/f.xml"), "old content");
  answer = RawExchange(server.Port(), "GET /f.xml HTTP/1.0\r\n\r\n");
  // The protocol is served only over POST, so a GET request is answered 405.
  EXPECT_NE(answer.find("405"), std::string::npos) << answer;
  answer = RawExchange(server.Port(), "POST / HTTP/1.0\r\nContent-Length: x\r\n\r\n");
  // A Content-Length that is not a number is answered 400.
  EXPECT_NE(answer.find("400"), std::string::npos) << answer;
  answer = RawExchange(server.Port(), "POST / HTTP/1.0\r\nvexa-FS-command: format\r\n\r\n");
  // An unknown command is refused with its reason in the body.
  EXPECT_NE(answer.find("ERROR: unknown command"), std::string::npos) << answer;
  EXPECT_EQ(Slurp(root + "/f.xml"), "old content");
  // Still serving.
  EXPECT_EQ(Get("vexafs://" + server.Host() + "/f.xml"), "old content");
  // The root must hold exactly the original file, so neither failed upload left a file behind.
  EXPECT_EQ(std::vector<std::string>(ListLocal(root + "/*", ListKind::Files)),
            std::vector<std::string>{root + "/f.xml"});  // no temporary file left behind
}

TEST(VexafsServer, AnonymousReadOnlyWithoutAccountsAndHelp) {
  std::string root = testing::FreshFolder("anonymous");
  Put(root + "/f.txt", "public");
  // Without an accounts file, anonymous clients may read but not write.
  ServerProcess server({"--root", root});
  std::string base = "vexafs://" + server.Host() + "/";
  EXPECT_EQ(Get(base + "f.txt"), "public");
  EXPECT_FALSE(Store(base + "f.txt", "changed"));
  EXPECT_EQ(Slurp(root + "/f.txt"), "public");

  std::string help;
  EXPECT_EQ(ServerProcess::RunToEnd({"--help"}, "", help), 0);
  EXPECT_NE(help.find("--accounts FILE"), std::string::npos);
  std::string bad;
  // A root folder that does not exist makes the program exit with a failure status.
  EXPECT_NE(ServerProcess::RunToEnd({"--root", root + "/missing", "--port", "0"}, "", bad), 0);
}

// Without a port the client talks to 8080. Checked only when that port is
// free on this machine.
TEST(VexafsServer, DefaultPortIs8080) {
  std::string root = testing::FreshFolder("default-port");
  Put(root + "/f.txt", "on 8080");
  std::unique_ptr<ServerProcess> server;
  try {
    // The constructor throws when the server cannot take the port, and the test is then skipped
    // instead of failing.
    server = std::make_unique<ServerProcess>(std::vector<std::string>{"--root", root, "--port", "8080"});
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 8080 is in use";
  }
  // The URL names no port, so the client has to choose 8080 itself.
  EXPECT_EQ(Get("vexafs://127.0.0.1/f.txt"), "on 8080");
}

}  // namespace
}  // namespace vexa::vexafs
