/*
 * Builds the runner's splash window and tray icon and ties them to a TRunnerController. The
 * constructor applies the configuration and prepares three timers. ShowStep then takes the
 * single-instance lock and shows the splash with any problems. For the first instance it also
 * starts the child, the 200 ms menu tick and the one-second marker tick. When the delay timer
 * fires, AutoStep opens the Auto target and hides the splash, and a second instance closes. Menu
 * commands go to the controller, and closing goes through CloseRunner, which acts once.
 */
#include "runner/tray/runner_form.h"

#include "base/fs_util.h"
#include "runner/child_spawn.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QUrl>

#include <cstdio>

namespace vexa::runner {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QFont SplashFont(int pixels) {
  QFont font;
  // The splash was laid out for Tahoma; DejaVu Sans stands in where it is
  // not installed.
  font.setFamilies({"Tahoma", "DejaVu Sans", "Liberation Sans"});
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

const char* const kExitQuestion = "Сервер активен. При выходе он будет остановлен. Продолжить?";

}  // namespace

// A 444×275 picture matching the window's fixed size: a blue gradient, three faint tilted sheets
// at the top right, and a rule above the title.
QPixmap SplashPicture() {
  QPixmap picture(444, 275);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 275);
  sky.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
  sky.setColorAt(1, QColor(0x0b, 0x24, 0x47));
  p.fillRect(picture.rect(), sky);
  // A few sheets of a report fanned out in the corner, faint enough for a
  // long notice to stay readable over them.
  for (int i = 0; i < 3; ++i) {
    p.save();
    // Each sheet moves 14 px right and 8 px down and turns 9° further, giving -12°, -3° and 6°.
    p.translate(352 + i * 14, 14 + i * 8);
    p.rotate(-12 + i * 9);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.setBrush(QColor(255, 255, 255, 18 + i * 12));
    p.drawRoundedRect(0, 0, 70, 95, 4, 4);
    for (int line = 0; line < 6; ++line) p.drawLine(10, 18 + line * 12, 58 - (line % 2) * 14, 18 + line * 12);
    p.restore();
  }
  p.setPen(QPen(QColor(255, 255, 255, 60), 2));
  p.drawLine(20, 205, 424, 205);
  return picture;
}

QIcon BuiltInTrayIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x0b, 0x24, 0x47), 2));
  p.setBrush(QColor(0x1d, 0x4e, 0x89));
  p.drawRoundedRect(3, 3, 26, 26, 5, 5);
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(9, 17);
  tick.lineTo(14, 22);
  tick.lineTo(23, 10);
  p.drawPath(tick);
  return QIcon(pixmap);
}

// The window reaches the desktop only through these hooks, so another TRunnerEnvironment changes
// how it opens, confirms and reports.
TRunnerEnvironment DesktopEnvironment(const QString& exe_path) {
  TRunnerEnvironment env;
  env.exe_path = exe_path;
  env.open_target = [](const QString& target) {
    // The "open" verb: a path relative to the working folder "." or an
    // address, opened by the user's program for it.
    QDesktopServices::openUrl(QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile));
  };
  env.confirm_exit = [](const QString& text) {
    // The buttons read in the program's language; Cancel is the default.
    QMessageBox box(QMessageBox::Question, "Подтверждение", text, QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText("OK");
    box.button(QMessageBox::Cancel)->setText("Отмена");
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
  };
  return env;
}

TvexaRunnerForm::TvexaRunnerForm(TRunnerConfig config, TRunnerEnvironment env, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      config_(std::move(config)),
      env_(std::move(env)),
      markers_(TMarkerFiles::ForExecutable(env_.exe_path.toStdString())),
      lock_(config_.InstanceName()),
      picture_(SplashPicture()) {
  setObjectName("TvexaRunnerForm");
  setFixedSize(444, 275);

  notice_ = new QLabel(this);
  notice_->setFont(SplashFont(15));
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setWordWrap(true);
  notice_->setStyleSheet("color: white;");
  notice_->setGeometry(20, 20, 404, 175);

  title_ = new QLabel("Runner 1.0", this);
  title_->setFont(SplashFont(28));
  title_->setStyleSheet("color: white;");
  title_->setGeometry(20, 215, 404, 44);
  title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  tray_ = new QSystemTrayIcon(BuiltInTrayIcon(), this);
  tray_->setToolTip("runner");
  menu_ = new QMenu(this);
  // Settings is the default action, and it is hidden below when the configuration has no Settings
  // address.
  configure_ = menu_->addAction("Настроить");
  menu_->setDefaultAction(configure_);
  menu_->addSeparator();
  start_ = menu_->addAction("Запустить");
  stop_ = menu_->addAction("Остановить");
  stop_->setEnabled(false);
  menu_->addSeparator();
  exit_ = menu_->addAction("Выход");
  tray_->setContextMenu(menu_);

  connect(configure_, &QAction::triggered, this, [this] { Open(config_.Settings()); });
  // Refreshing the menu at once keeps Start from staying enabled until the next tick.
  connect(start_, &QAction::triggered, this, [this] { controller_->Start(); MenuTick(); });
  // Stop returns at once; the 200 ms tick updates the menu when the child has ended.
  connect(stop_, &QAction::triggered, this, [this] { controller_->Stop(); });
  connect(exit_, &QAction::triggered, this, &TvexaRunnerForm::ExitCommand);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) TrayClicked();
  });

  // The create step.
  for (const std::string& problem : config_.Problems()) problems_ << Q(problem);
  const QString caption = Q(config_.Caption());
  title_->setText(caption);
  tray_->setToolTip(caption);
  configure_->setVisible(!config_.Settings().empty());
  if (!config_.Icon().empty()) {
    const QPixmap icon(Q(config_.Icon()));
    // An icon file that cannot be loaded keeps the built-in icon and is added to the problems.
    if (icon.isNull()) {
      problems_ << QString("Не удалось загрузить значок %1, показан встроенный").arg(Q(config_.Icon()));
    } else {
      tray_->setIcon(QIcon(icon));
    }
  }

  const std::string exe_folder = ExtractFilePath(env_.exe_path.toStdString());
  // When the protector program is not found, its configured text is still given as the program,
  // and ProgramProblem's text makes every Start report the problem instead of spawning.
  const std::string program = FindProgram(config_.Protector(), exe_folder);
  const std::string missing = program.empty() ? ProgramProblem(config_.Protector(), exe_folder) : std::string();
  controller_ = std::make_unique<TRunnerController>(RunnerChildSettings(program.empty() ? config_.Protector() : program),
                                                    markers_, missing);

  timer1_.setSingleShot(true);
  // A coarse timer may fire 5 % early; the delays of the file are promises
  // to the server that it had that long.
  timer1_.setTimerType(Qt::PreciseTimer);
  connect(&timer1_, &QTimer::timeout, this, &TvexaRunnerForm::AutoStep);
  // timer2_ drives MenuTick and timer3_ drives MarkerTick; both start only in the first instance.
  timer2_.setInterval(200);
  connect(&timer2_, &QTimer::timeout, this, &TvexaRunnerForm::MenuTick);
  timer3_.setInterval(1000);
  connect(&timer3_, &QTimer::timeout, this, &TvexaRunnerForm::MarkerTick);
}

// controller_ is released in the body, before the timers and widgets are destroyed.
TvexaRunnerForm::~TvexaRunnerForm() {
  // The controller's process object stops the child before it goes.
  controller_.reset();
}

void TvexaRunnerForm::ShowStep() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  // A failed lock means another runner holds this instance name.
  second_instance_ = !lock_.Acquire();
  // A lock problem is shown whether or not the lock was taken.
  if (!lock_.Problem().empty()) problems_ << Q(lock_.Problem());
  QString notice;
  if (second_instance_) {
    notice = Q(config_.InfoRunning());
    // A second copy shows InfoRunning, and after NavigateDelay it opens the Auto page and closes.
    timer1_.setInterval(config_.NavigateDelayMs());
  } else {
    // Markers left from an earlier run; a second copy leaves them to the
    // runner that is meant to see them.
    markers_.DeleteAll();
    notice = Q(config_.InfoStarting());
  }
  if (!problems_.isEmpty()) {
    // Problems follow the notice after a blank line, one per line, and also go to standard error.
    notice += (notice.isEmpty() ? "" : "\n\n") + problems_.join("\n");
    for (const QString& p : problems_) std::fprintf(stderr, "runner: %s\n", p.toUtf8().constData());
  }
  notice_->setText(notice);
  show();
  if (!second_instance_) {
    setWindowTitle(Q(InstanceTitle(config_.InstanceName())));
    // Shown even without a tray host: at log-on the panel may come up after
    // the runner, and the icon joins it then.
    tray_->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
      std::fprintf(stderr, "runner: область уведомлений пока недоступна, значок появится, когда она запустится\n");
    }
    // Lets the splash paint before the child starts.
    QCoreApplication::processEvents();
    controller_->Start();
    // The first instance waits StartDelay before opening the Auto page.
    timer1_.setInterval(config_.StartDelayMs());
    timer2_.start();
    timer3_.start();
  }
  timer1_.start();
}

void TvexaRunnerForm::AutoStep() {
  // The splash is hidden, not closed, so the first instance keeps ticking in the tray.
  Open(config_.Auto());
  hide();
  timer1_.stop();
  if (second_instance_) CloseRunner();
}

void TvexaRunnerForm::MenuTick() {
  // A finished child, an error to report and a due close all arrive through one Tick.
  TRunnerController::TTick tick = controller_->Tick();
  start_->setEnabled(tick.start_enabled);
  stop_->setEnabled(tick.stop_enabled);
  if (!tick.error.empty()) Report("Сервер не запущен: " + Q(tick.error));
  if (tick.close_window) CloseRunner();
  emit ChildChecked();
}

void TvexaRunnerForm::MarkerTick() {
  const TMarkerAction action = controller_->CheckMarkers();
  // The marker watch ends after the first marker, so the timer stops with it.
  if (!controller_->WatchingMarkers()) timer3_.stop();
  if (action == TMarkerAction::Stop) {
    tray_->hide();
    // A stop with no child has set close_now_, so ticking now closes without waiting for the 200
    // ms timer.
    MenuTick();
  }
}

void TvexaRunnerForm::ExitCommand() {
  // Only a running child needs confirming; Cancel leaves everything as it was.
  if (controller_->Supervising() && !env_.confirm_exit(kExitQuestion)) return;
  ExitNow();
}

void TvexaRunnerForm::ExitNow() {
  // Also reached from the TERM, INT and HUP descriptor in main, where no question is asked. With a
  // child, the window closes on a later tick.
  tray_->hide();
  if (controller_->Exit()) CloseRunner();
}

void TvexaRunnerForm::TrayClicked() { Open(config_.Main()); }

void TvexaRunnerForm::CloseRunner() {
  // close_now_ stays set, so close_window can come on several ticks; this guard runs the close
  // once.
  if (closed_) return;
  closed_ = true;
  timer1_.stop();
  timer2_.stop();
  timer3_.stop();
  tray_->hide();
  close();
  emit Closed();
}

void TvexaRunnerForm::Report(const QString& text) {
  std::fprintf(stderr, "runner: %s\n", text.toUtf8().constData());
  if (env_.report) {
    env_.report(text);
  } else if (tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_->showMessage(title_->text().isEmpty() ? "runner" : title_->text(), text, QSystemTrayIcon::Warning, 15000);
  } else {
    // Without a tray the box is the only way to be seen; it is not modal,
    // so the timers go on.
    auto* box = new QMessageBox(QMessageBox::Warning, "runner", text, QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText("OK");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
}

void TvexaRunnerForm::Open(const std::string& target) {
  // An empty target, such as an unset Settings or Auto key, does nothing.
  if (!target.empty() && env_.open_target) env_.open_target(Q(target));
}

void TvexaRunnerForm::paintEvent(QPaintEvent*) {
  // The picture is drawn scaled to the window's rect, which is fixed at the same size.
  QPainter p(this);
  p.drawPixmap(rect(), picture_);
}

}  // namespace vexa::runner
