/*
 * Helpers shared by the dialog tests, and their main. A test reaches a modal dialog through
 * WhenModal's polling timer, which must be set up before the call that blocks in the dialog.
 * TypeText types any characters, and SaveShot stores pictures.
 */
#include "dicts/ui/dicts_ui_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <memory>
#include "base/testing/test_locations.h"

namespace vexa::testing {

void WhenModal(std::function<void(QWidget*)> act, int timeoutMs) {
  // The timer lives on the heap and deletes itself later, because it outlives this call. The clock
  // is shared because the connected lambda holds its own copy.
  auto* timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, act = std::move(act), timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      // The guard turns null if `act` destroys the dialog, so the later check never touches a
      // deleted widget.
      QPointer<QWidget> guard(modal);
      act(modal);
      // A dialog the actions left open would hang the test: it fails and
      // is closed.
      QTimer::singleShot(5000, [guard] {
        if (guard && guard->isVisible()) {
          ADD_FAILURE() << "the modal window stayed open";
          guard->close();
        }
      });
    } else if (clock->elapsed() > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal window appeared";
    }
  });
  timer->start();
}

std::string SaveShot(QWidget* w, const std::string& name) {
  const QString dir = QString::fromStdString(vexa::testing::BinaryDir() + "/dicts-shots");
  QDir().mkpath(dir);
  const QString path = dir + "/" + QString::fromStdString(name) + ".png";
  w->grab().save(path);
  return path.toStdString();
}

void TypeText(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    // Key_unknown with the character as the event text lets widgets that read the text accept
    // letters of any alphabet.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
}

std::string DictsFixture(const std::string& relative) { return vexa::testing::TestDataDir() + "/dicts/" + relative; }

}  // namespace vexa::testing

// The dialog tests run in one application, as the program does.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Offscreen unless the environment already names a platform, so the dialogs need no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
