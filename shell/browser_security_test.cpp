// Pages from outside: an untrusted origin gets nothing of the program, and
// "vexafs:" pages load from a running file server with their content types.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>

#include "base/testing/test_files.h"
#include "shell/BrowUnit.h"
#include "shell/browser_profile.h"
#include "shell/shell_test_support.h"
#include "shell/uAsyncPlugProto.h"
#include "tools/vexafs_server/server_process.h"

namespace vexa {
namespace {

using testing::OpenPage;
using testing::RunAsync;
using testing::WaitFor;

// A small real HTTP server on loopback answering every request with one page.
class OnePageServer : public QTcpServer {
 public:
  explicit OnePageServer(QByteArray page) : page_(std::move(page)) {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          if (!request_.contains("\r\n\r\n")) return;
          request_.clear();
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                        "Content-Length: " + QByteArray::number(page_.size()) + "\r\n\r\n" + page_);
          socket->disconnectFromHost();
        });
      }
    });
    listen(QHostAddress::LocalHost, 0);
  }

 private:
  QByteArray page_;
  QByteArray request_;
};

QtMessageHandler g_previous = nullptr;
QStringList g_warnings;
void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  g_warnings << text;
  if (g_previous) g_previous(type, context, text);
}

TEST(BrowserSecurity, UntrustedOriginGetsNoExternalObject) {
  OnePageServer server("<html><head><title>Чужая</title></head><body>"
                       "<script>window.probe = typeof window.external.createObject;</script></body></html>");
  ASSERT_TRUE(server.isListening());
  g_warnings.clear();
  g_previous = qInstallMessageHandler(Capture);
  TVexaBrowserForm* form = OpenPage(QStringLiteral("http://127.0.0.1:%1/page.html").arg(server.serverPort()));
  EXPECT_EQ(form->windowTitle(), "Чужая");
  EXPECT_EQ(form->WebBrowser1->RunScript("window.probe").toString(), "undefined");
  EXPECT_TRUE(form->WebBrowser1->RunScript("window.external.__vexaHandle === undefined").toBool());
  // The refusal is logged once the page has been seen.
  EXPECT_TRUE(WaitFor([] { return g_warnings.join("\n").contains("untrusted"); }, 10000))
      << g_warnings.join("\n").toStdString();
  qInstallMessageHandler(g_previous);
  delete form;
}

TEST(VexafsPages, PagesScriptsAndDataComeFromTheFileServer) {
  const std::string root = testing::FreshFolder("vexafs-pages");
  testing::WriteFile(root + "/app/main.htm",
                     "<html><head><meta charset='utf-8'><title>Сервер</title>"
                     "<script src='lib.js'></script></head><body>"
                     "<iframe id='xml' src='data.xml'></iframe><iframe id='big' src='big.txt'></iframe>"
                     "</body></html>");
  testing::WriteFile(root + "/app/lib.js", "window.libLoaded = 'да';");
  testing::WriteFile(root + "/app/data.xml", "<?xml version='1.0'?><data>1</data>");
  testing::WriteFile(root + "/app/big.txt", std::string(20000, 'a'));
  vexafs::testing::ServerProcess server({"--root", root});
  if (!IsVexaProtocolRegistered()) {
    RegisterVexaProtocol(QStringLiteral("vexafs"), VexafsDataCallback, nullptr, BrowserProfile());
  }
  // A second registration in the same process is refused.
  try {
    RegisterVexaProtocol(QStringLiteral("vexafs"), VexafsDataCallback, nullptr, BrowserProfile());
    ADD_FAILURE() << "a second protocol was registered";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Currently only supports a single asynchronous pluggable protocol");
  }
  const QString host = QString::fromStdString(server.Host());
  TVexaBrowserForm* form = OpenPage("vexafs://" + host + "/app/main.htm");
  EXPECT_EQ(form->windowTitle(), "Сервер");
  EXPECT_EQ(form->WebBrowser1->RunScript("document.contentType").toString(), "text/html");
  EXPECT_EQ(form->WebBrowser1->RunScript("window.libLoaded").toString(), "да");
  ASSERT_TRUE(WaitFor([&] {
    return form->WebBrowser1->RunScript("document.getElementById('big').contentDocument.readyState").toString() ==
               "complete" &&
           form->WebBrowser1->RunScript("document.getElementById('xml').contentDocument.readyState").toString() ==
               "complete";
  }));
  EXPECT_EQ(form->WebBrowser1->RunScript("document.getElementById('xml').contentDocument.contentType").toString(),
            "text/xml");
  EXPECT_EQ(form->WebBrowser1->RunScript("document.getElementById('big').contentDocument.body.textContent.length")
                .toInt(),
            20000);
  // The page is trusted: its objects work.
  const auto r = RunAsync(form, "return await window.external.isVexaBrowser;");
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.value.toInt(), 1);
  // What the callback answers: whole files, read block by block.
  QString type = "text/html";
  QByteArray answer;
  ASSERT_TRUE(VexafsDataCallback("//" + host + "/app/big.txt", type, answer, {}));
  EXPECT_EQ(answer.size(), 20000);
  EXPECT_EQ(type, "text/html");
  answer.clear();
  ASSERT_TRUE(VexafsDataCallback("//" + host + "/app/lib.js", type, answer, {}));
  EXPECT_EQ(type, "text/JavaScript");
  // A missing file fails in the browser, not in the program.
  type = "text/html";
  EXPECT_FALSE(VexafsDataCallback("//" + host + "/app/none.htm", type, answer, {}));
  delete form;
}

TEST(VexafsPages, ContentTypesByExactExtension) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {{"//srv/app/main.htm", "text/html"}, {"//srv/app/lib.js", "text/JavaScript"},
               {"//srv/app/LIB.JS", "text/html"},   {"//srv/d.xml", "text/xml"},
               {"//srv/c.cod", "text/xml"},         {"//srv/l.dic", "text/plain"}};
  for (const auto& c : cases) EXPECT_EQ(VexafsContentType(c.name), QString(c.type)) << c.name;
}

}  // namespace
}  // namespace vexa
