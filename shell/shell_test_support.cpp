#include "shell/shell_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include "shell/BrowUnit.h"

namespace vexa::testing {

QString ShellPage(const QString& name) {
  return QUrl::fromLocalFile(QStringLiteral(VEXA_TESTDATA_DIR "/shell/") + name).toString();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

TVexaBrowserForm* OpenPage(const QString& address, bool show) {
  auto* form = new TVexaBrowserForm();
  form->FirstDocumentPending = true;
  form->Navigate(address);
  if (show) form->show();
  WaitFor([form] { return form->DocumentReady; });
  return form;
}

PageResult RunAsync(TVexaBrowserForm* form, const QString& body, int timeoutMs) {
  static int counter = 0;
  const QString slot = QStringLiteral("__test%1").arg(++counter);
  form->WebBrowser1->RunScript(
      QStringLiteral("window.%1 = null; (async () => { %2 })().then("
                     "v => { window.%1 = JSON.stringify({ok: true, v: v === undefined ? null : v}); },"
                     "e => { window.%1 = JSON.stringify({ok: false, e: String(e && e.message !== undefined ? e.message : e)}); });")
          .arg(slot, body),
      false);
  PageResult result;
  QString text;
  WaitFor(
      [&] {
        if (!form->WebBrowser1) return true;
        text = form->WebBrowser1->RunScript(QStringLiteral("window.%1").arg(slot)).toString();
        return !text.isEmpty();
      },
      timeoutMs);
  if (text.isEmpty()) return result;
  const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
  result.settled = true;
  result.ok = o.value("ok").toBool();
  result.value = o.value("v");
  result.error = o.value("e").toString();
  return result;
}

TinyServer::TinyServer(std::function<QByteArray(const QByteArray& path)> answer) : answer_(std::move(answer)) {
  connect(this, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        QByteArray& request = requests_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) return;
        ++count_;
        const QByteArray path = request.split(' ').value(1);
        requests_.remove(socket);
        socket->write(answer_(path));
        socket->disconnectFromHost();
      });
    }
  });
  listen(QHostAddress::LocalHost, 0);
}

QString TinyServer::Origin(const char* scheme) const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(QString::fromLatin1(scheme)).arg(serverPort());
}

QByteArray TinyServer::Page(const QByteArray& body, const QByteArray& type) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nConnection: close\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace vexa::testing
