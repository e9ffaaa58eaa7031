#include "services/http/vexaHTTP.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/fs_util.h"
#include "base/testing/test_files.h"
#include "frame/object_factory.h"
#include "services/script_test_support.h"
#include "services/test_http_server.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

using testing::RecordedRequest;
using testing::Reply;
using testing::TestHttpServer;

extern "C" char** environ;

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool Listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// An address on this machine where nobody listens.
std::string RefusedAddress() { return "http://127.0.0.1:" + std::to_string(FreePort()); }

// The answers of the tests' server, by path.
Reply Serve(const RecordedRequest& r) {
  if (r.target == "/hello.txt") return TestHttpServer::Answer(200, "Привет", "Content-Type: text/plain; charset=utf-8\r\n");
  if (r.target == "/store") return TestHttpServer::Answer(200, "stored");
  if (r.target == "/big") return TestHttpServer::Answer(200, std::string(100000, 'x'));
  if (r.target == "/nolength") return {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + std::string(30000, 'n')};
  if (r.target == "/cut") return {"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(20000, 'c')};
  return TestHttpServer::Answer(404, "<html>not found</html>");
}

class HttpObject : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUiServices(&ui);
    SetProgressClock([this] { return now; }, [this](uint64_t ms) { now += ms; });
    RegisterHttpAutomationClasses();
    object = CreateAutomationObject("vexaHTTP");
    ASSERT_EQ(object.Type(), VarType::Object);
    base = "http://" + server.Host();
    dir = testing::IsolateThisTest();
  }
  void TearDown() override {
    object = Variant();
    SetProgressClock(nullptr, nullptr);
    SetUiServices(nullptr);
  }
  AutomationObject& H() { return *object.AsObject(); }
  Variant Call(const char* name, std::vector<Variant> args = {}) { return Invoke(H(), name, std::move(args)); }
  std::string Message(const char* name, std::vector<Variant> args) {
    return testing::CallError(H(), name, std::move(args));
  }
  // Delivers posted callbacks until `done`, for at most 10 seconds.
  bool DeliverUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ui.WaitForTasks(std::chrono::milliseconds(50));
    }
    return true;
  }

  TestHttpServer server{Serve};
  HeadlessUiServices ui;
  uint64_t now = 0;
  Variant object;
  std::string base, dir;
};

TEST_F(HttpObject, RequestsCarryTheScriptsHeadersAndReturnTheBodyWhateverTheStatus) {
  Call("AddHeader", {"X-Form", "F1"});
  Call("AddHeader", {"REFERER", "http://pages/report.html"});  // the referrer, not a header line
  Call("AddHeader", {"Accept-Language", "ru"});
  EXPECT_EQ(Call("get", {base + "/hello.txt"}).AsString(), "Привет");
  EXPECT_EQ(Call("post", {base + "/store", "a=1&b=2"}).AsString(), "stored");
  EXPECT_EQ(Call("get", {base + "/missing"}).AsString(), "<html>not found</html>");  // a 404's body
  EXPECT_EQ(GetProperty(H(), "data").AsString(), "<html>not found</html>");
  Call("clearHeaders");
  Call("get", {base + "/hello.txt"});
  // A login in the address is offered to the server.
  Call("get", {"http://reporter:pw@" + server.Host() + "/hello.txt"});

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[4].Header("Authorization"), "Basic cmVwb3J0ZXI6cHc=");
  const RecordedRequest& first = requests[0];
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.version, "HTTP/1.0");
  EXPECT_EQ(first.Header("X-Form"), "F1");
  EXPECT_EQ(first.Header("Accept-Language"), "ru");
  EXPECT_EQ(first.Header("Referer"), "http://pages/report.html");
  EXPECT_EQ(first.Header("Pragma"), "no-cache");
  int referers = 0;
  for (const std::string& line : first.headerLines) referers += line.rfind("Referer:", 0) == 0 || line.rfind("REFERER:", 0) == 0;
  EXPECT_EQ(referers, 1);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, "a=1&b=2");
  EXPECT_FALSE(requests[3].HasHeader("X-Form"));
  EXPECT_FALSE(requests[3].HasHeader("Referer"));
}

TEST_F(HttpObject, ResponseHeadersAreSearchedWithCase) {
  Call("get", {base + "/hello.txt"});
  std::string headers = Call("getResponseHeaders").AsString();
  EXPECT_EQ(headers.rfind("HTTP/1.0 200", 0), 0u) << headers;
  EXPECT_NE(headers.find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(Call("getResponseHeader", {"Content-Type"}).AsString(), "text/plain; charset=utf-8");
  EXPECT_EQ(Call("getResponseHeader", {"content-type"}).AsString(), "");
  EXPECT_EQ(Call("getResponseHeader", {"Content-Length"}).AsString(), std::to_string(std::string("Привет").size()));
  EXPECT_EQ(Call("getResponseHeader", {"X-None"}).AsString(), "");
}

TEST_F(HttpObject, AnswerIntoAFileWithItsFolders) {
  const std::string file = dir + "/deep/er/answer.txt";
  EXPECT_EQ(Call("get", {base + "/hello.txt", file}).AsString(), "Привет");
  EXPECT_EQ(testing::ReadFile(file), "Привет");
  EXPECT_EQ(Call("post", {base + "/store", "x", file}).AsString(), "stored");
  EXPECT_EQ(testing::ReadFile(file), "stored");
  Call("get", {base + "/hello.txt", dir + "\\win\\answer.txt"});  // as old pages write paths
  EXPECT_EQ(testing::ReadFile(dir + "/win/answer.txt"), "Привет");
}

TEST_F(HttpObject, DownloadProgressIsShownOnlyWithCaptionAndLength) {
  EXPECT_EQ(Call("get", {base + "/big"}).AsString().size(), 100000u);
  EXPECT_TRUE(ui.ProgressLog().empty());  // no caption: no dialog

  PutProperty(H(), "ProgressCaption", "Формы");
  EXPECT_EQ(GetProperty(H(), "progresscaption").AsString(), "Формы");
  Call("get", {base + "/big"});
  const auto& log = ui.ProgressLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "Загрузка файла|Формы|0/100000");
  EXPECT_EQ(log[1].rfind("Загрузка файла|Формы|", 0), 0u);
  // The whole length closes the dialog once it has been up its minimum time.
  EXPECT_EQ(ui.OpenProgressDialogs(), 0);
  EXPECT_EQ(now, kProgressMinimumDisplayMs);

  size_t before = log.size();
  EXPECT_EQ(Call("get", {base + "/nolength"}).AsString().size(), 30000u);
  EXPECT_EQ(ui.ProgressLog().size(), before);  // no Content-Length: no dialog
}

TEST_F(HttpObject, AbortedDownloadIsEmptyAndLeavesNoFile) {
  PutProperty(H(), "ProgressCaption", "Формы");
  ui.CancelProgressAfter(2);
  ui.QueueMessageAnswer(MsgResult::Yes);
  const std::string file = dir + "/big.bin";
  EXPECT_EQ(Call("get", {base + "/big", file}).AsString(), "");
  EXPECT_EQ(ui.Log().back().text, "Прервать операцию?");
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(ui.OpenProgressDialogs(), 0);
  EXPECT_TRUE(testing::ReadFileIfAny(dir + "/big.bin").empty());
  // Declining the abort goes on to the end.
  ui.QueueMessageAnswer(MsgResult::No);
  EXPECT_EQ(Call("get", {base + "/big", file}).AsString().size(), 100000u);
  EXPECT_EQ(testing::ReadFile(file).size(), 100000u);
}

TEST_F(HttpObject, FailuresAreErrorsInTheUsersWords) {
  const std::string file = dir + "/kept.txt";
  testing::WriteFile(file, "old content");
  struct Case {
    std::string url, message;
  };
  const std::string refused = RefusedAddress();
  const Case cases[] = {
      {"http://", "Ошибка URL. http://. Код ошибки "},
      {"no address at all", "Ошибка URL. no address at all. Код ошибки "},
      {"ftp://127.0.0.1/file", "Ошибка URL. ftp://127.0.0.1/file. Код ошибки "},
      // The password of an address never shows in a message.
      {"http://user:secret@bad host/", "Ошибка URL. http://user:***@bad host/. Код ошибки "},
      {refused + "/x", "Невозможно соединение с сервером 127.0.0.1"},
      // The body breaks off: an error, not a retry without end.
      {base + "/cut", "Ошибка отправки или получения данных с сервера. . Код ошибки 18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string message = Message("get", {c.url, file});
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    EXPECT_EQ(testing::ReadFile(file), "old content");  // never half an answer
    EXPECT_EQ(GetProperty(H(), "data").AsString(), "");
  }
}

// An HTTPS server whose certificate nobody signed: the request must fail.
TEST_F(HttpObject, CertificatesAreVerified) {
  const std::string key = dir + "/key.pem", cert = dir + "/cert.pem";
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout '" + key +
                           "' -out '" + cert + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate";
  const int port = FreePort();
  std::vector<std::string> argv{"/usr/bin/openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port),
                                "-cert", cert, "-key", key, "-www", "-naccept", "2"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Listening(port) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  std::string message = Message("get", {"https://127.0.0.1:" + std::to_string(port) + "/"});
  EXPECT_EQ(message, "Ошибка отправки или получения данных с сервера. . Код ошибки 60");  // peer not verified
  ::kill(pid, SIGTERM);
  int status;
  ::waitpid(pid, &status, 0);
}

TEST_F(HttpObject, BackgroundRequestsCallBackOnTheThreadThatDeliversEvents) {
  std::vector<std::string> calls;
  const auto thread = std::this_thread::get_id();
  bool sameThread = true;
  auto callback = [&](const char* kind, const char* member) {
    return MakeScriptFunction([&, kind, member](const std::vector<Variant>& args) {
      sameThread = sameThread && std::this_thread::get_id() == thread;
      calls.push_back(std::string(kind) + ":" + GetProperty(*args.at(0).AsObject(), member).AsString());
      return Variant();
    });
  };
  PutProperty(H(), "onData", Variant(callback("data", "data")));
  PutProperty(H(), "onError", Variant(callback("error", "error")));

  Call("getAsync", {base + "/hello.txt"});
  Call("postAsync", {RefusedAddress() + "/x", "body"});
  // Nothing is called back until events are delivered.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(calls.empty());
  // The script lets go of the object: the requests keep it until they called back.
  object = Variant();
  ASSERT_TRUE(DeliverUntil([&] { return calls.size() == 2; }));
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"data:Привет", "error:Невозможно соединение с сервером 127.0.0.1"}));
  EXPECT_TRUE(sameThread);
  EXPECT_TRUE(DeliverUntil([] { return BackgroundWork::Pending() == 0; }));
}

TEST_F(HttpObject, BackgroundRequestWithoutCallbacksStillEnds) {
  Call("getAsync", {base + "/hello.txt", dir + "/bg.txt"});
  ASSERT_TRUE(DeliverUntil([] { return BackgroundWork::Pending() == 0; }));
  EXPECT_EQ(GetProperty(H(), "data").AsString(), "Привет");
  EXPECT_EQ(testing::ReadFile(dir + "/bg.txt"), "Привет");
}

TEST(HttpScript, APageDrivesTheObject) {
  if (testing::VexaProgram().empty()) GTEST_SKIP() << "the vexa program is not built";
  TestHttpServer server(Serve);
  auto run = testing::RunVexaScript({vexa::testing::TestDataDir() + "/services/http_page.js",
                                     "http://" + server.Host(), RefusedAddress()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, testing::ReadFile(vexa::testing::TestDataDir() + "/services/http_page.out")) << run.err;
  auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].Header("Referer"), "http://pages/report.html");
  EXPECT_EQ(requests[0].Header("X-Form"), "F1");
}

}  // namespace
}  // namespace vexa
