// The program's message boxes: the buttons read in Russian and answer with
// what the user pressed; closing a box answers as its last button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QThread>
#include <QtTest/QTest>

#include <thread>

#include "shell/qt_ui_services.h"
#include "shell/run_soon.h"

namespace vexa {
namespace {

// Presses the button captioned `caption` of the next box that opens.
void PressWhenShown(const QString& caption, QStringList* seen) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, caption, seen] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      if (seen) {
        for (QAbstractButton* b : box->buttons()) *seen << b->text();
      }
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == caption) {
          timer->stop();
          timer->deleteLater();
          b->click();
          return;
        }
      }
    }
  });
  timer->start();
}

TEST(QtUiServices, MessageBoxesAnswerWhatWasPressed) {
  QtUiServices ui;
  MessageBoxRequest request;
  request.text = "Сохранить изменения?";
  request.caption = "Подтверждение";
  request.buttons = MsgButtons::YesNoCancel;
  QStringList seen;
  PressWhenShown("Нет", &seen);
  EXPECT_EQ(ui.MessageBox(request), MsgResult::No);
  seen = seen.mid(0, 3);
  seen.sort();
  EXPECT_EQ(seen, (QStringList{"Да", "Нет", "Отмена"}));
  request.buttons = MsgButtons::OkCancel;
  seen.clear();
  PressWhenShown("OK", &seen);
  EXPECT_EQ(ui.MessageBox(request), MsgResult::Ok);
}

TEST(QtUiServices, TasksPostedFromAnotherThreadRunFromTheEventLoopOfTheApplication) {
  QtUiServices ui;
  std::vector<int> ran;
  bool onAppThread = true;
  bool modalRan = false;
  std::thread worker([&] {
    ui.PostTask([&] {
      ran.push_back(1);
      onAppThread = onAppThread && QThread::currentThread() == qApp->thread();
      // A task may wait in a nested loop (a box): later tasks still arrive.
      PressWhenShown("OK", nullptr);
      MessageBoxRequest request;
      request.text = "Готово";
      modalRan = ui.MessageBox(request) == MsgResult::Ok;
    });
    ui.PostTask([&] {
      ran.push_back(2);
      onAppThread = onAppThread && QThread::currentThread() == qApp->thread();
    });
  });
  worker.join();
  EXPECT_TRUE(ran.empty());
  QTRY_COMPARE_WITH_TIMEOUT(ran.size(), size_t{2}, 10000);
  EXPECT_TRUE(modalRan);
  EXPECT_TRUE(onAppThread);
}

}  // namespace
}  // namespace vexa
