#include "report/window/file_opener.h"

#include <QProcess>
#include <QTimer>
#include <memory>

namespace vexa {

void TDesktopFileOpener::Open(const std::string& path, std::function<void(bool opened)> done) {
  // No parent: the process object must not die with a window, or the
  // opener (and the viewer it waits for) would be killed. It deletes itself
  // once the opener program ends.
  auto* process = new QProcess;
  process->setProgram(QString::fromStdString(program_));
  process->setArguments({QString::fromStdString(path)});
  // What the opener says (its reason for failing) goes to the program's log.
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->setStandardOutputFile(QProcess::nullDevice());
  auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
  auto reply = [answer](bool opened) {
    if (!*answer) return;
    auto call = std::move(*answer);
    *answer = nullptr;
    call(opened);
  };
  QObject::connect(process, &QProcess::errorOccurred, process, [process, reply](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    reply(false);
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::finished, process, [process, reply](int code, QProcess::ExitStatus status) {
    reply(status == QProcess::NormalExit && code == 0);
    process->deleteLater();
  });
  QTimer::singleShot(settleMs_, process, [reply] { reply(true); });
  process->start();
}

}  // namespace vexa
