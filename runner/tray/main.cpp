// runner: keeps the local server program running and gives the user one
// click into the web application. Started from the folder that holds
// runner.cfg (the desktop entry and the autostart entry set it).

#include "runner/tray/runner_form.h"

#include "base/ui/qt_translations.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

int main(int argc, char** argv) {
  // TERM (the session ends), INT and HUP end the runner the way "Выход"
  // does, so the server is asked to stop rather than killed. They are
  // blocked before Qt starts threads, so only the descriptor receives them.
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, s);
  ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  const int signal_fd = ::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("runner");
  vexa::InstallQtTranslations(app);

  using namespace vexa::runner;
  TvexaRunnerForm form(TRunnerConfig::Load(kConfigFileName), DesktopEnvironment(QCoreApplication::applicationFilePath()));
  QObject::connect(&form, &TvexaRunnerForm::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  if (signal_fd >= 0) {
    auto* notifier = new QSocketNotifier(signal_fd, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form, signal_fd] {
      signalfd_siginfo info;
      while (::read(signal_fd, &info, sizeof info) == sizeof info) {
      }
      form.ExitNow();
    });
  }
  form.ShowStep();
  return app.exec();
}
