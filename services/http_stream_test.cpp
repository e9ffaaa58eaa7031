#include "services/http_stream.h"

#include <gtest/gtest.h>

#include "services/address.h"
#include "services/test_http_server.h"
#include "services/vexa_stream.h"
#include "services/vexafs_client.h"

namespace vexa {
namespace {

using testing::Reply;
using testing::TestHttpServer;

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

}  // namespace
}  // namespace vexa
