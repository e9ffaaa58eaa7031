// The server under clients that misbehave, and what a client learns when
// the server refuses: the real vexafs-server program over real sockets.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/fs_util.h"
#include "base/work_folders.h"
#include "services/address.h"
#include "services/file_system_core.h"
#include "services/local_listing.h"
#include "services/vexafs_client.h"
#include "tools/vexafs_server/server_process.h"

namespace vexa::vexafs {
namespace {

using namespace std::chrono_literals;
using testing::ConnectLoopback;
using testing::Put;
using testing::RawExchange;
using testing::ReadUntilClosed;
using testing::SendAll;
using testing::ServerProcess;
using testing::Slurp;

// Each test gets its own folder, named after the running test.
std::string FreshRoot() {
  return testing::FreshFolder(std::string("abuse-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// The head is left open: `extra` must bring any further headers and the blank line that ends them.
// For example, "Content-Length: 0\r\n\r\n" ends the head with an empty body.
std::string Request(const std::string& command, const std::string& path, const std::string& extra = "") {
  return "POST / HTTP/1.0\r\nvexa-FS-command: " + command + "\r\nvexa-FS-path: " + path + "\r\n" + extra;
}

std::string AccountLine(const std::string& login, const std::string& password, const std::string& rights) {
  std::string line;
  // The program runs in --hash-password mode with the password on standard input; the returned
  // line ends with the newline it prints.
  EXPECT_EQ(ServerProcess::RunToEnd({"--hash-password", login, rights}, password + "\n", line), 0);
  return line;
}

// Connections that each send a little of their head now and then, for as
// long as the object lives.
class SlowClients {
 public:
  SlowClients(int port, int count) {
    for (int i = 0; i < count; ++i) {
      int fd = ConnectLoopback(port);
      // A connection that cannot be made or cannot take the first line is not kept, so Connected
      // reports only the ones that are open.
      if (fd >= 0 && SendAll(fd, "POST / HTTP/1.0\r\n")) fds_.push_back(fd);
    }
    // The thread holds the mutex while it sends and waits, and it sends one header line per
    // connection every 500 ms.
    dribbler_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      // wait_for returns true once stop_ is set, which ends the loop; a timeout returns false and
      // leads to another round of sends.
      while (!wake_.wait_for(lock, 500ms, [this] { return stop_; })) {
        for (int fd : fds_) SendAll(fd, "X-Slow: 1\r\n");
      }
    });
  }
  ~SlowClients() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    // The thread is woken and joined before the sockets close, so it never writes to a closed
    // descriptor number.
    wake_.notify_all();
    dribbler_.join();
    for (int fd : fds_) ::close(fd);
  }
  // fds_ is filled only before the thread starts and is never changed afterwards.
  size_t Connected() const { return fds_.size(); }

 private:
  std::vector<int> fds_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread dribbler_;
};

TEST(VexafsServerAbuse, SlowClientsDoNotKeepOthersWaiting) {
  std::string root = FreshRoot();
  Put(root + "/f.txt", "content");
  ServerProcess server({"--root", root});
  // 64 connections keep their heads unfinished; the three requests below must still be answered
  // within 30 seconds.
  SlowClients slow(server.Port(), 64);
  ASSERT_EQ(slow.Connected(), 64u);
  for (int i = 0; i < 3; ++i) {
    int fd = ConnectLoopback(server.Port());
    ASSERT_GE(fd, 0);
    SendAll(fd, Request("get", "f.txt", "Content-Length: 0\r\n\r\n"));
    std::string answer = ReadUntilClosed(fd, 30s);
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.0 200", 0), 0u) << answer;
    // The body is the last 7 bytes of the answer.
    EXPECT_EQ(answer.substr(answer.size() - 7), "content");
  }
}

// More connections from one address than it may hold are closed at once.
TEST(VexafsServerAbuse, ConnectionsPerAddressAreLimited) {
  std::string root = FreshRoot();
  Put(root + "/f.txt", "content");
  ServerProcess server({"--root", root, "--max-per-address", "4"});
  // Four slow connections from loopback use up the limit. The fifth connection is made but closed
  // without an answer, so the result is "" and not "<no connection>".
  SlowClients slow(server.Port(), 4);
  EXPECT_EQ(RawExchange(server.Port(), Request("get", "f.txt", "Content-Length: 0\r\n\r\n")), "");
}

TEST(VexafsServerAbuse, PutNeedsALengthOrChunks) {
  std::string root = FreshRoot();
  Put(root + "/f.xml", "old content");
  ServerProcess server({"--root", root, "--anonymous", "write"});
  // A body that runs until the connection closes.
  std::string answer = RawExchange(server.Port(), Request("put", "f.xml", "\r\nnew content"));
  // With neither Content-Length nor chunks the put gets 411, and the file keeps its old content.
  EXPECT_EQ(answer.rfind("HTTP/1.0 411", 0), 0u) << answer;
  EXPECT_EQ(Slurp(root + "/f.xml"), "old content");

  // Chunk sizes are hexadecimal: 4 bytes "new " and 7 bytes "content" give "new content".
  answer = RawExchange(server.Port(), Request("put", "f.xml", "Transfer-Encoding: chunked\r\n\r\n"
                                                              "4\r\nnew \r\n7\r\ncontent\r\n0\r\n\r\n"));
  EXPECT_EQ(answer.rfind("HTTP/1.0 200", 0), 0u) << answer;
  EXPECT_EQ(Slurp(root + "/f.xml"), "new content");
}

// Lines ended by LF alone: answered, not left to the idle timeout.
TEST(VexafsServerAbuse, BareLineFeedsAreAnsweredAtOnce) {
  std::string root = FreshRoot();
  Put(root + "/f.txt", "content");
  ServerProcess server({"--root", root});
  int fd = ConnectLoopback(server.Port());
  ASSERT_GE(fd, 0);
  SendAll(fd, "POST / HTTP/1.0\nvexa-FS-command: size\nvexa-FS-path: f.txt\nContent-Length: 0\n\n");
  std::string answer = ReadUntilClosed(fd, 15s);
  ::close(fd);
  // Only a status line within 15 seconds is required, whatever the status.
  EXPECT_EQ(answer.rfind("HTTP/1.0 ", 0), 0u) << answer;
}

TEST(VexafsServerAbuse, RepeatedWrongPasswordsLockTheLoginOut) {
  std::string root = FreshRoot();
  Put(root + "/f.txt", "content");
  Put(root + ".accounts", AccountLine("ann", "right", "read") + "\n" + AccountLine("bob", "bobs", "read") + "\n");
  ServerProcess server({"--root", root, "--accounts", root + ".accounts"});
  TFileSystemCore fs;
  auto url = [&](const std::string& user) { return "vexafs://" + user + "@" + server.Host() + "/f.txt"; };
  EXPECT_EQ(fs.getString(url("ann:right")), "content");
  // Four wrong passwords in a row from this address are enough to lock ann.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fs.getString(url("ann:guess" + std::to_string(i))), "");
  // Locked: even the right password is refused now, without being checked.
  EXPECT_EQ(fs.getString(url("ann:right")), "");
  // The size command is refused too, so the client reports 0.
  EXPECT_EQ(fs.getSize(url("ann:right")), 0);
  // Other logins are not affected.
  EXPECT_EQ(fs.getString(url("bob:bobs")), "content");
  std::string log = server.Log();
  EXPECT_NE(log.find(" get ann f.txt 429 0"), std::string::npos) << log;
  EXPECT_NE(log.find(" size ann f.txt 429 "), std::string::npos) << log;
}

TEST(VexafsServerAbuse, LogLinesEscapeWhatIsNotPrintable) {
  std::string root = FreshRoot();
  ServerProcess server({"--root", root});
  RawExchange(server.Port(), Request("md5", "a\xff\x1b[2J b\\c.txt", "\r\n"));
  RawExchange(server.Port(), Request("md5", "Отчёт.xml", "\r\n"));
  std::string log = server.Log();
  // Bytes outside printable ASCII, as well as space and backslash, are written as \xHH (0xff,
  // 0x1b, 0x20, 0x5c); '[' and letters stay as they are.
  EXPECT_NE(log.find(" md5 - a\\xff\\x1b[2J\\x20b\\x5cc.txt 200 1\n"), std::string::npos) << log;
  // UTF-8 letters pass into the log unescaped.
  EXPECT_NE(log.find(" md5 - Отчёт.xml 200 1\n"), std::string::npos) << log;
}

// A write the server cannot make fails for the client, and the answer does
// not tell where the server keeps its files.
TEST(VexafsServerAbuse, FailedWritesFailForTheClient) {
  std::string root = FreshRoot();
  Put(root + "/busy/inside.txt", "a folder holding something stands where the file would go");
  Put(root + "/kept.txt", "kept");
  Put(root + ".accounts", AccountLine("ann", "pw", "write") + "\n" + AccountLine("reader", "pw", "read") + "\n");
  ServerProcess server({"--root", root, "--accounts", root + ".accounts"});
  std::string base = "vexafs://ann:pw@" + server.Host() + "/";
  // Login and password travel as headers of their own here, instead of in the address.
  std::string answer = RawExchange(server.Port(), "POST / HTTP/1.0\r\nvexa-FS-command: put\r\nvexa-FS-login: ann\r\n"
                                                  "vexa-FS-password: pw\r\nvexa-FS-path: busy\r\n"
                                                  "Content-Length: 4\r\n\r\ndata");
  EXPECT_EQ(answer.rfind("HTTP/1.0 500", 0), 0u) << answer;
  // The answer names the client path but not the server's local folder.
  EXPECT_EQ(answer.find(root), std::string::npos) << answer;
  EXPECT_NE(answer.find("ERROR: cannot store busy"), std::string::npos) << answer;

  TFileSystemCore fs;
  EXPECT_FALSE(fs.putString("data", base + "busy"));
  // A data file is saved through the address layer's write stream.
  TStreamPtr w = OpenWriteStreamOrThrow("vexafs://reader:pw@" + server.Host() + "/kept.txt");
  w->WriteString("lost work");
  // reader has read rights only, so finishing the write throws, and the file keeps its content.
  EXPECT_THROW(w->Finish(), EHttpStatusError);
  EXPECT_EQ(Slurp(root + "/kept.txt"), "kept");

  std::string local = root + "-local";
  DeleteTree(local);
  // A wrong password and a missing file both give "" and leave no local copy behind, as the
  // listing below checks.
  EXPECT_EQ(fs.getFile("vexafs://reader:wrong@" + server.Host() + "/kept.txt", local + "/copy.txt"), "");
  EXPECT_EQ(fs.getFile(base + "missing.txt", local + "/copy.txt"), "");
  EXPECT_TRUE(ListLocal(local + "/*", ListKind::Files).empty());
  EXPECT_EQ(fs.getFile(base + "kept.txt", local + "/copy.txt"), local + "/copy.txt");
  EXPECT_EQ(Slurp(local + "/copy.txt"), "kept");
}

TEST(VexafsServerAbuse, QuotaLimitsWhatWritesMayAdd) {
  std::string root = FreshRoot();
  ServerProcess server({"--root", root, "--anonymous", "write", "--quota", "100"});
  TFileSystemCore fs;
  std::string base = "vexafs://" + server.Host() + "/";
  // With a quota of 100 bytes, 60 bytes fit.
  EXPECT_TRUE(fs.putString(std::string(60, 'a'), base + "a/one.txt"));
  // 60 more bytes would make 120, over 100, so the put is refused and no file is left.
  EXPECT_FALSE(fs.putString(std::string(60, 'b'), base + "two.txt"));
  EXPECT_FALSE(FileExists(root + "/two.txt"));
  // Replacing a file counts only what it adds.
  EXPECT_TRUE(fs.putString(std::string(90, 'c'), base + "a/one.txt"));
  // Copying the 90 bytes of "a" would make 180.
  EXPECT_FALSE(fs.copyDir(base + "a", base + "b"));
  EXPECT_FALSE(DirectoryExists(root + "/b"));
  // A zipped body that unpacks beyond the quota, and bodies announced or
  // sent in chunks beyond it.
  EXPECT_FALSE(fs.putString(std::string(5000, 'z'), "vexafs_zip://" + server.Host() + "/z.txt"));
  // The quota counts the unpacked 5000 bytes, not the small compressed body.
  EXPECT_FALSE(FileExists(root + "/z.txt"));
  std::string answer = RawExchange(server.Port(), Request("put", "big.txt", "Content-Length: 1000000\r\n\r\nx"));
  // The announced million bytes are refused with 507 though only one byte was sent.
  EXPECT_EQ(answer.rfind("HTTP/1.0 507", 0), 0u) << answer;
  // Two chunks of 0x40 = 64 bytes make 128, beyond the 10 bytes left under the quota.
  answer = RawExchange(server.Port(), Request("put", "big.txt", "Transfer-Encoding: chunked\r\n\r\n"
                                                                "40\r\n" + std::string(64, 'x') + "\r\n"
                                                                "40\r\n" + std::string(64, 'x') + "\r\n0\r\n\r\n"));
  EXPECT_EQ(answer.rfind("HTTP/1.0 507", 0), 0u) << answer;
  EXPECT_EQ(Slurp(root + "/a/one.txt"), std::string(90, 'c'));
  // The top of the root holds no files: one.txt lies in "a", and the refused puts left nothing.
  EXPECT_EQ(ListLocal(root + "/*", ListKind::Files).size(), 0u);
}

}  // namespace
}  // namespace vexa::vexafs
