#include "services/http_stream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/settings.h"
#include "base/testing/test_files.h"
#include "base/transfer_wait.h"
#include "base/ui_services.h"
#include "services/address.h"
#include "services/test_http_server.h"
#include "services/vexa_stream.h"
#include "services/vexafs_client.h"

namespace vexa {
namespace {

using testing::Reply;
using testing::TestHttpServer;

// Cases run as processes side by side, and the stall tests set the stall
// time each for itself: every process keeps its settings apart.
[[maybe_unused]] const bool kSettingsOfThisProcess = [] {
  const std::string folder = testing::FreshFolder("settings-" + std::to_string(::getpid()));
  ::setenv("VEXA_USER_CONFIG_DIR", folder.c_str(), 1);
  return true;
}();

void SetStallSeconds(int seconds) {
  ASSERT_TRUE(TSettingsStore::Default().Write(SettingsScope::User, kNetworkSettingsKey, "StallTimeout",
                                              std::to_string(seconds)));
}

// Headless services for one test, with a task that posts itself again each
// time it runs: the count tells whether events ran while a transfer waited.
struct CountingUi {
  CountingUi() {
    SetUiServices(&ui);
    Tick();
  }
  ~CountingUi() { SetUiServices(nullptr); }
  void Tick() {
    ui.PostTask([this] {
      ++ticks;
      Tick();
    });
  }
  bool ShowedProgress() const {
    for (const auto& r : ui.Log()) {
      if (r.kind == "progress") return true;
    }
    return false;
  }
  HeadlessUiServices ui;
  int ticks = 0;
};

bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EStreamError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(HttpStream, ReadSendsOneGetAndStreamsTheAnswer) {
  TestHttpServer server;
  std::string big(3 * 1024 * 1024, 'x');
  for (size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  server.SetFile("/data/big%20file.bin", big);
  TStreamPtr s = OpenReadStream("http://" + server.Host() + "/data/big file.bin");
  ASSERT_TRUE(s);
  std::string got;
  char buf[1000];
  while (size_t n = s->Read(buf, sizeof buf)) got.append(buf, n);
  EXPECT_EQ(got, big);
  EXPECT_EQ(s->Read(buf, sizeof buf), 0u);
  EXPECT_EQ(s->Position(), static_cast<int64_t>(big.size()));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].version, "HTTP/1.0");
  EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
  EXPECT_TRUE(requests[0].body.empty());
}

TEST(HttpStream, WriteOnlySendsOneRequestWithTheBodyWhenFinished) {
  TestHttpServer server;
  TStreamPtr s = OpenWriteStream("http://" + server.Host() + "/up/f.xml");
  ASSERT_TRUE(s);
  s->WriteString("part one, ");
  s->WriteString("part two");
  EXPECT_TRUE(server.Requests().empty());
  s->Finish();
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].body, "part one, part two");
  EXPECT_FALSE(requests[0].HasHeader("Content-Type"));
  EXPECT_EQ(server.File("/up/f.xml"), "part one, part two");
}

TEST(HttpStream, CredentialsAreGivenWhenTheServerAsks) {
  TestHttpServer server([](const testing::RecordedRequest& r) {
    if (r.Header("Authorization") != "Basic YW5uOnB3") {
      return TestHttpServer::Answer(401, "who?", "WWW-Authenticate: Basic realm=\"t\"\r\n");
    }
    return TestHttpServer::Answer(200, "welcome");
  });
  TStreamPtr s = OpenReadStream("http://ann:pw@" + server.Host() + "/x");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ReadAll(), "welcome");
}

TEST(HttpStream, ErrorsCarryTheUsersTexts) {
  TestHttpServer silent([](const testing::RecordedRequest&) { return Reply{"", true}; });
  TestHttpServer cut([](const testing::RecordedRequest&) {
    return Reply{"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nonly a little", false};
  });
  TestHttpServer missing;
  const std::string sendWithout = "Ошибка отправки или получения данных с сервера. Код ошибки ";
  const std::string sendWith = "Ошибка отправки или получения данных с сервера . Код ошибки ";
  const std::string readFailed = "Ошибка чтения данных с сервера. Код ошибки ";

  EXPECT_EQ(ErrorOf([&] { OpenReadStream("http://" + silent.Host() + "/x")->ReadAll(); }), sendWithout + "52");
  EXPECT_EQ(ErrorOf([&] {
              auto s = OpenWriteStream("http://" + silent.Host() + "/x");
              s->WriteString("data");
              s->Finish();
            }),
            sendWith + "52");
  EXPECT_EQ(ErrorOf([&] { OpenReadStream("http://" + cut.Host() + "/x")->ReadAll(); }), readFailed + "18");
  EXPECT_EQ(ErrorOf([&] { OpenReadStream("http://" + missing.Host() + "/nothing")->ReadAll(); }),
            readFailed + "404");
  // Nobody listens on the port of a server that has gone.
  std::string gone;
  {
    TestHttpServer temporary;
    gone = temporary.Host();
  }
  EXPECT_EQ(ErrorOf([&] { OpenReadStream("http://" + gone + "/x")->ReadAll(); }), sendWithout + "7");
  // The program's own streams report a failed send the same way either way.
  EXPECT_EQ(ErrorOf([&] { TVexaStream("http://" + silent.Host() + "/x", false).ReadAll(); }), sendWith + "52");
  EXPECT_EQ(ErrorOf([] { THTTPStream("", 80, "GET", {}, "", "", "x"); }), "Невозможно соединение с сервером ");
  EXPECT_EQ(ErrorOf([] { OpenVexafsCommand("get", ParseAddress("vexafs://srv/a\r\nvexa-FS-command: delete"), "a\r\nx"); }),
            "Ошибка подготовки запроса к серверу srv");
}

TEST(VexafsClient, HeadersInOrderAndEmptyOnesLeftOut) {
  TestHttpServer server([](const testing::RecordedRequest&) { return TestHttpServer::Answer(200, "answer"); });
  struct Case {
    std::string address;
    std::string command;
    std::vector<std::string> headers;
  } cases[] = {
      {"vexafs://ann:pw@" + server.Host() + "/reports/f.xml", "get",
       {"vexa-FS-command: get", "vexa-FS-login: ann", "vexa-FS-password: pw", "vexa-FS-zipped: 0",
        "vexa-FS-path: reports/f.xml"}},
      {"vexafs://ann@" + server.Host() + "/x", "md5", {"vexa-FS-command: md5", "vexa-FS-login: ann", "vexa-FS-path: x"}},
      {"vexafs://" + server.Host() + "/x", "age", {"vexa-FS-command: age", "vexa-FS-path: x"}},
      {"vexafs_zip://" + server.Host() + "/a.gz", "get", {"vexa-FS-command: get", "vexa-FS-zipped: 1", "vexa-FS-path: a.gz"}},
      {"vexafs://" + server.Host(), "files", {"vexa-FS-command: files"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(VexafsQuery(c.command, ParseAddress(c.address), ParseAddress(c.address).path), "answer");
    testing::RecordedRequest r = server.Requests().back();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/");
    EXPECT_EQ(r.version, "HTTP/1.0");
    std::vector<std::string> protocol;
    for (const std::string& h : r.headerLines) {
      if (h.rfind("vexa-FS-", 0) == 0) protocol.push_back(h);
    }
    EXPECT_EQ(protocol, c.headers);
  }
}

// A failure status is the failure of the operation, and its body is never
// handed out as if it were the file.
TEST(VexafsClient, ExplicitPortIsUsedAndAFailureStatusFails) {
  TestHttpServer server([](const testing::RecordedRequest&) { return TestHttpServer::Answer(500, "body anyway"); });
  TStreamPtr s = OpenReadStream("vexafs://" + server.Host() + "/x");
  ASSERT_TRUE(s);
  char c;
  EXPECT_THROW(s->Read(&c, 1), EHttpStatusError);
  EXPECT_EQ(ErrorOf([&] { OpenReadStream("vexafs://" + server.Host() + "/x")->ReadAll(); }),
            "Ошибка чтения данных с сервера. Код ошибки 500");
  // A refused upload: the write stream's completion says so (data files
  // are saved through it).
  TStreamPtr w = OpenWriteStreamOrThrow("vexafs_zip://" + server.Host() + "/x");
  w->WriteString("data");
  EXPECT_EQ(ErrorOf([&] { w->Finish(); }), "Ошибка отправки или получения данных с сервера . Код ошибки 500");
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(ParseAddress("vexafs://srv/x").host, "srv");  // 8080 is added by the stream
}

// A server that accepts and then says nothing, or answers a byte a second,
// ends the transfer with the stall error after the stall time; meanwhile
// events keep being handled. The connection is dropped (an upload is never
// completed later), and a read stream keeps failing rather than handing out
// a part of the file.
TEST(HttpStream, StalledServerEndsTheTransferWhileEventsKeepRunning) {
  SetStallSeconds(1);
  const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n";
  struct Case {
    const char* name;
    Reply reply;
    std::string scheme;
    bool write;
  } cases[] = {
      {"silent, http read", Reply{answer, false, true}, "http", false},
      {"a byte a second after the head, http read", Reply{answer + std::string(5000, 'x'), false, false, 1000, answer.size() + 10}, "http", false},
      {"a byte a second, vexafs read", Reply{answer + std::string(5000, 'x'), false, false, 1000, 0}, "vexafs", false},
      {"silent, http write", Reply{"", false, true}, "http", true},
      {"a byte a second, vexafs write", Reply{"HTTP/1.0 200 OK\r\n\r\nOK", false, false, 1000, 0}, "vexafs", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingUi ui;
    TestHttpServer server([&](const testing::RecordedRequest&) { return c.reply; });
    const std::string address = c.scheme + "://" + server.Host() + "/data/f.xml";
    const auto start = std::chrono::steady_clock::now();
    TStreamPtr stream = c.write ? OpenWriteStreamOrThrow(address) : OpenReadStreamOrThrow(address);
    std::string error = ErrorOf([&] {
      if (!c.write) {
        stream->ReadAll();
        return;
      }
      stream->WriteString(std::string(3000, 'd'));
      stream->Finish();
    });
    EXPECT_EQ(error, "Сервер 127.0.0.1 не отвечает 1 с. Передача данных прервана");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_GT(ui.ticks, 10);
    EXPECT_TRUE(WaitFor([&] { return server.Abandoned() == 1; }));
    if (!c.write) {
      char buffer[16];
      EXPECT_EQ(ErrorOf([&] { stream->Read(buffer, sizeof buffer); }), error);
    }
    EXPECT_EQ(ui.ui.OpenProgressDialogs(), 0);
  }
}

// A transfer longer than a second shows the progress dialog; its cancel
// button stops the transfer with an error of its own. A quick one shows
// nothing.
TEST(HttpStream, ProgressDialogOfALongTransferCancelsIt) {
  SetStallSeconds(20);
  CountingUi ui;
  TestHttpServer quick;
  quick.SetFile("/f.xml", "content");
  EXPECT_EQ(OpenReadStreamOrThrow("http://" + quick.Host() + "/f.xml")->ReadAll(), "content");
  EXPECT_FALSE(ui.ShowedProgress());

  TestHttpServer silent([](const testing::RecordedRequest&) { return Reply{"", false, true}; });
  ui.ui.CancelProgressAfter(2);
  TStreamPtr upload = OpenWriteStreamOrThrow("vexafs://" + silent.Host() + "/f.xml");
  upload->WriteString("new content");
  EXPECT_EQ(ErrorOf([&] { upload->Finish(); }), "Передача данных с сервером 127.0.0.1 прервана пользователем");
  ASSERT_TRUE(ui.ShowedProgress());
  EXPECT_EQ(ui.ui.Log().back().text, "Отмена");
  ASSERT_FALSE(ui.ui.ProgressLog().empty());
  EXPECT_EQ(ui.ui.ProgressLog().front(), "Обмен данными с сервером|Отправка данных на сервер 127.0.0.1|11/11");
  EXPECT_EQ(ui.ui.OpenProgressDialogs(), 0);
  EXPECT_TRUE(WaitFor([&] { return silent.Abandoned() == 1; }));
}

// Off the user-interface thread, and inside a page engine's callback, a
// transfer blocks without events or dialogs, and still ends when it stalls.
TEST(HttpStream, StallEndsTransfersThatMayNotHandleEvents) {
  SetStallSeconds(1);
  CountingUi ui;
  TestHttpServer silent([](const testing::RecordedRequest&) { return Reply{"", false, true}; });
  const std::string address = "http://" + silent.Host() + "/f.xml";
  const std::string stalled = "Сервер 127.0.0.1 не отвечает 1 с. Передача данных прервана";
  std::string error;
  std::thread([&] { error = ErrorOf([&] { OpenReadStreamOrThrow(address)->ReadAll(); }); }).join();
  EXPECT_EQ(error, stalled);
  {
    NoEventsScope noEvents;
    EXPECT_EQ(ErrorOf([&] { OpenReadStreamOrThrow(address)->ReadAll(); }), stalled);
  }
  EXPECT_EQ(ui.ticks, 0);
  EXPECT_FALSE(ui.ShowedProgress());
}

}  // namespace
}  // namespace vexa
