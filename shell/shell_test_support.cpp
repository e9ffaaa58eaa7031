#include "shell/shell_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

#include "shell/BrowUnit.h"
#include "base/testing/test_locations.h"

namespace vexa::testing {

QString ShellPage(const QString& name) {
  return QUrl::fromLocalFile(QString::fromStdString(vexa::testing::TestDataDir() + "/shell/") + name).toString();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

TVexaBrowserForm* OpenPage(const QString& address, bool show) {
  auto* form = new TVexaBrowserForm();
  form->ExpectFirstDocument();
  form->Navigate(address);
  if (show) form->show();
  WaitFor([form] { return form->DocumentReady(); });
  return form;
}

PageResult RunAsync(TVexaBrowserForm* form, const QString& body, int timeoutMs) {
  static int counter = 0;
  const QString slot = QStringLiteral("__test%1").arg(++counter);
  form->Browser()->RunScript(
      QStringLiteral("window.%1 = null; (async () => { %2 })().then("
                     "v => { window.%1 = JSON.stringify({ok: true, v: v === undefined ? null : v}); },"
                     "e => { window.%1 = JSON.stringify({ok: false, e: String(e && e.message !== undefined ? e.message : e)}); });")
          .arg(slot, body),
      false);
  PageResult result;
  QString text;
  WaitFor(
      [&] {
        if (!form->Browser()) return true;
        text = form->Browser()->RunScript(QStringLiteral("window.%1").arg(slot)).toString();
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

}  // namespace vexa::testing
