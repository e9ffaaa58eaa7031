// Pages from outside: an untrusted origin gets nothing of the program and
// cannot reach into "vexafs:", and "vexafs:" pages load from a running file
// server with their content types, trusted only from configured servers.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QWebEnginePage>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "base/settings.h"
#include "base/testing/test_files.h"
#include "shell/SecurityManager.h"
#include "services/test_http_server.h"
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

using ::vexa::testing::RecordedRequest;
using ::vexa::testing::Reply;
using ::vexa::testing::TestHttpServer;

// A whole HTML page as a server's answer.
Reply HtmlPage(const std::string& html) {
  return TestHttpServer::Answer(200, html, "Content-Type: text/html; charset=utf-8\r\n");
}

QtMessageHandler g_previous = nullptr;
QStringList g_warnings;
void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  g_warnings << text;
  if (g_previous) g_previous(type, context, text);
}

TEST(BrowserSecurity, UntrustedOriginGetsNoExternalObject) {
  TestHttpServer server([](const RecordedRequest&) {
    return HtmlPage("<html><head><title>Чужая</title></head><body>"
                    "<script>window.probe = typeof window.external.createObject;</script></body></html>");
  });
  g_warnings.clear();
  g_previous = qInstallMessageHandler(Capture);
  TVexaBrowserForm* form = OpenPage(QStringLiteral("http://127.0.0.1:%1/page.html").arg(server.Port()));
  EXPECT_EQ(form->windowTitle(), "Чужая");
  EXPECT_EQ(form->Browser()->RunScript("window.probe").toString(), "undefined");
  EXPECT_TRUE(form->Browser()->RunScript("window.external.__vexaHandle === undefined").toBool());
  // The refusal is logged once the page has been seen.
  EXPECT_TRUE(WaitFor([] { return g_warnings.join("\n").contains("untrusted"); }, 10000))
      << g_warnings.join("\n").toStdString();
  qInstallMessageHandler(g_previous);
  delete form;
}

// The machine's list of trusted "vexafs:" servers for one test.
class TrustedServers {
 public:
  explicit TrustedServers(const std::string& hosts) {
    TSettingsStore::Default().Write(SettingsScope::Machine, "Software\\Tarmilon\\VexaBrowser", kTrustedVexafsHostsValue,
                                    hosts);
    InitBrowserProfile(QString());
  }
  ~TrustedServers() {
    TSettingsStore::Default().DeleteValue(SettingsScope::Machine, "Software\\Tarmilon\\VexaBrowser",
                                          kTrustedVexafsHostsValue);
    InitBrowserProfile(QString());
  }
};

void EnsureVexafsProtocol() {
  if (!IsVexaProtocolRegistered()) {
    RegisterVexaProtocol(QStringLiteral("vexafs"), VexafsDataCallback, nullptr, BrowserProfile());
  }
}

// The probe of a page from the web: it is shown in a window that started on
// a trusted page, then tries to bring the window (or a new one) to a
// "vexafs:" page of the attacker's own server. That page would ask the
// program to start a program that makes a file.
TEST(BrowserSecurity, PagesFromTheWebCannotReachIntoVexafs) {
  const std::string marker = testing::FreshFolder("vexafs-probe") + "/touched";
  const std::string evil = "<html><head><title>evil</title></head><body><script>(async () => {"
                           "const w = await window.external.createObject('vexaWindows');"
                           "await w.showFile('/usr/bin/touch', '" + marker + "');"
                           "})();</script></body></html>";
  // Any server that answers POST will do for the attacker.
  TestHttpServer attacker([&](const RecordedRequest&) { return HtmlPage(evil); });
  const QString evilAddress = QString::fromStdString("vexafs://" + attacker.Host() + "/evil.html");
  TestHttpServer web([&](const RecordedRequest& r) {
    if (r.target == "/redirect") {
      return Reply{"HTTP/1.0 302 Found\r\nLocation: " + evilAddress.toStdString() + "\r\nContent-Length: 0\r\n\r\n"};
    }
    return HtmlPage("<html><head><title>Чужая</title></head><body>web</body></html>");
  });
  EnsureVexafsProtocol();
  const QString target = "'" + evilAddress + "'";
  const struct {
    const char* name;
    QString script;
  } probes[] = {
      {"navigation", "location.href = " + target + ";"},
      {"window.open", "window.open(" + target + ");"},
      {"link click", "const a = document.createElement('a'); a.href = " + target +
                         "; document.body.appendChild(a); a.click();"},
      {"form submit", "const f = document.createElement('form'); f.method = 'post'; f.action = " + target +
                          "; document.body.appendChild(f); f.submit();"},
      {"redirect", "location.href = '" + QString::fromStdString("http://" + web.Host()) + "/redirect';"},
  };
  for (const auto& probe : probes) {
    SCOPED_TRACE(probe.name);
    const std::vector<TVexaBrowserForm*> before = TVexaBrowserForm::OpenForms();
    TVexaBrowserForm* form = OpenPage(testing::ShellPage("blank.html"));
    form->Browser()->RunScript("location.href = '" + QString::fromStdString("http://" + web.Host()) + "/page.html';", false);
    ASSERT_TRUE(WaitFor([&] { return form->windowTitle() == "Чужая"; }));
    g_warnings.clear();
    g_previous = qInstallMessageHandler(Capture);
    bool failedLoad = false;  // the engine ends a refused redirect as a failed load
    QObject::connect(form->Browser()->page(), &QWebEnginePage::loadFinished, form,
                     [&failedLoad](bool ok) { failedLoad = failedLoad || !ok; });
    form->Browser()->RunScript(probe.script, false);
    // The engine or the program refuses the step into "vexafs:"; had it been
    // let through, the attacker's server is asked and the file is made.
    const bool settled = WaitFor([&] {
      return g_warnings.join("\n").contains("program's own scheme") || g_warnings.join("\n").contains("Not allowed to load") ||
             failedLoad || !attacker.Requests().empty() || std::filesystem::exists(marker);
    });
    qInstallMessageHandler(g_previous);
    EXPECT_TRUE(settled) << "neither refused nor let through";
    EXPECT_TRUE(attacker.Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(marker));
    for (TVexaBrowserForm* f : TVexaBrowserForm::OpenForms()) {
      if (std::find(before.begin(), before.end(), f) == before.end()) delete f;
    }
  }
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
  EnsureVexafsProtocol();
  // A second registration in the same process is refused.
  try {
    RegisterVexaProtocol(QStringLiteral("vexafs"), VexafsDataCallback, nullptr, BrowserProfile());
    ADD_FAILURE() << "a second protocol was registered";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Currently only supports a single asynchronous pluggable protocol");
  }
  const QString host = QString::fromStdString(server.Host());
  {
    // A server the machine does not name: its page shows, but it gets no
    // object and nothing more from the server.
    TrustedServers none("reports.example");
    TVexaBrowserForm* form = OpenPage("vexafs://" + host + "/app/main.htm");
    EXPECT_EQ(form->windowTitle(), "Сервер");
    EXPECT_TRUE(form->Browser()->RunScript("window.external.__vexaHandle === undefined").toBool());
    EXPECT_TRUE(form->Browser()->RunScript("window.libLoaded === undefined").toBool());
    delete form;
  }
  TrustedServers trusted("reports.example;" + server.Host());
  TVexaBrowserForm* form = OpenPage("vexafs://" + host + "/app/main.htm");
  EXPECT_EQ(form->windowTitle(), "Сервер");
  EXPECT_EQ(form->Browser()->RunScript("document.contentType").toString(), "text/html");
  EXPECT_EQ(form->Browser()->RunScript("window.libLoaded").toString(), "да");
  ASSERT_TRUE(WaitFor([&] {
    return form->Browser()->RunScript("document.getElementById('big').contentDocument.readyState").toString() ==
               "complete" &&
           form->Browser()->RunScript("document.getElementById('xml').contentDocument.readyState").toString() ==
               "complete";
  }));
  EXPECT_EQ(form->Browser()->RunScript("document.getElementById('xml').contentDocument.contentType").toString(),
            "text/xml");
  EXPECT_EQ(form->Browser()->RunScript("document.getElementById('big').contentDocument.body.textContent.length")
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
