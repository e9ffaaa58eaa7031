#pragma once
// TvexaRunnerForm: the runner's window. At start it is the splash (title,
// notice), then it hides and the runner lives as a tray icon whose menu
// starts, stops and configures the child. The rules behind it are in the
// Qt-free TRunnerController; this class only maps them onto timers, the
// tray icon and the menu.

#include "runner/marker_files.h"
#include "runner/runner_config.h"
#include "runner/runner_controller.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexa::runner {

// What the window needs from outside, replaceable by tests.
struct TRunnerEnvironment {
  // The runner's own executable: the marker files lie beside it, and the
  // child is looked for in its folder first.
  QString exe_path;
  // Opens a target of the configuration with the user's program.
  std::function<void(const QString& target)> open_target;
  // The "Выход" question; true for OK. Runs from a menu command, so it may
  // show a modal box.
  std::function<bool(const QString& text)> confirm_exit;
  // Tells the user something went wrong (the child cannot start, the file
  // is malformed). By default a tray balloon, or a box when there is no tray.
  std::function<void(const QString& text)> report;
};

// The default environment: the user's programs open targets, Qt boxes ask.
TRunnerEnvironment DesktopEnvironment(const QString& exe_path);

class TvexaRunnerForm : public QWidget {
  Q_OBJECT
 public:
  // The create step: reads nothing itself; takes the configuration loaded
  // from "runner.cfg" and builds the window, the tray icon and its menu.
  TvexaRunnerForm(TRunnerConfig config, TRunnerEnvironment env, QWidget* parent = nullptr);
  ~TvexaRunnerForm() override;

  // The show step: tells a first instance from a second one, shows the
  // splash, starts the child in a first instance, arms the auto step.
  void ShowStep();

  // Ends the runner as "Выход" does after OK (used on TERM and INT).
  void ExitNow();

  bool SecondInstance() const { return second_instance_; }
  QString NoticeText() const { return notice_->text(); }
  QString TitleText() const { return title_->text(); }
  QMenu* TrayMenu() const { return menu_; }
  QSystemTrayIcon* TrayIcon() const { return tray_; }
  QAction* ConfigureAction() const { return configure_; }
  QAction* StartAction() const { return start_; }
  QAction* StopAction() const { return stop_; }
  QAction* ExitAction() const { return exit_; }
  const TRunnerController& Controller() const { return *controller_; }
  // A click on the tray icon.
  void TrayClicked();

 signals:
  // The window closed: the program ends.
  void Closed();
  // The window has looked at the child again (the 200 ms tick, or a start
  // from the menu): the menu, the reports and the closing are up to date
  // with what the controller decided. Whatever did not happen by then was
  // decided against, which is what tests wait for.
  void ChildChecked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void AutoStep();
  void MenuTick();
  void MarkerTick();
  void ExitCommand();
  void CloseRunner();
  void Report(const QString& text);
  void Open(const std::string& target);

  TRunnerConfig config_;
  TRunnerEnvironment env_;
  TMarkerFiles markers_;
  TInstanceLock lock_;
  std::unique_ptr<TRunnerController> controller_;
  QStringList problems_;
  bool second_instance_ = false;
  bool closed_ = false;

  QPixmap picture_;
  QLabel* title_;
  QLabel* notice_;
  QSystemTrayIcon* tray_;
  QMenu* menu_;
  QAction* configure_;
  QAction* start_;
  QAction* stop_;
  QAction* exit_;
  QTimer timer1_;
  QTimer timer2_;
  QTimer timer3_;
};

// The splash picture and the tray icon's own image, drawn by the program.
QPixmap SplashPicture();
QIcon BuiltInTrayIcon();

}  // namespace vexa::runner
