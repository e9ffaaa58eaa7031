// The program's message boxes: the buttons read in Russian and answer with
// what the user pressed; closing a box answers as its last button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QThread>
#include <QtTest/QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "services/address.h"
#include "services/test_http_server.h"
#include "shell/BrowUnit.h"
#include "shell/qt_ui_services.h"
#include "shell/run_soon.h"
#include "shell/shell_test_support.h"
#include "base/testing/test_locations.h"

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

// A question with words of its own on the buttons: they replace the
// standard ones in order, the default is the one asked for, and the answer
// is the standard button's. A picture of the box is kept for a look.
TEST(QtUiServices, QuestionsWithTheirOwnButtonWords) {
  QtUiServices ui;
  MessageBoxRequest request;
  request.text = "Файл изменен другой программой после того, как он был открыт в этом окне:\n/data/alfa/F1.vrk";
  request.caption = "Форма F1";
  request.buttons = MsgButtons::YesNoCancel;
  request.buttonCaptions = {"Загрузить заново", "Записать поверх", "Отмена"};
  request.defaultButton = 2;
  request.icon = MsgIcon::Warning;
  QStringList words;
  QString defaultWord;
  auto* timer = new QTimer(qApp);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      for (QAbstractButton* b : box->buttons()) words << b->text();
      defaultWord = box->defaultButton()->text();
      QDir().mkpath(QString::fromStdString(vexa::testing::BinaryDir() + "/screenshots"));
      box->grab().save(QString::fromStdString(vexa::testing::BinaryDir() + "/screenshots/changed-file-question.png"));
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == "Записать поверх") b->click();
      }
      return;
    }
  });
  timer->start();
  EXPECT_EQ(ui.MessageBox(request), MsgResult::No);
  words.sort();
  EXPECT_EQ(words, (QStringList{"Загрузить заново", "Записать поверх", "Отмена"}));
  EXPECT_EQ(defaultWord, "Отмена");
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

// Answers one HTTP request on a loopback port with `body`.
class OneAnswerServer {
 public:
  explicit OneAnswerServer(std::string body) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, body] {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
      std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(fd);
    });
  }
  ~OneAnswerServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int Port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(QtUiServices, BackgroundRequestsOfAPageCallItBack) {
  QtUiServices ui;
  SetUiServices(&ui);
  OneAnswerServer server("ответ сервера");
  TVexaBrowserForm* form = testing::OpenPage(testing::ShellPage("blank.html"));
  const auto r = testing::RunAsync(form, QString(R"(
    const http = await window.external.createObject('vexaHTTP');
    const called = await new Promise((resolve) => {
      http.onData = (h) => resolve({kind: 'data', h});
      http.onError = (h) => resolve({kind: 'error', h});
      http.getAsync('http://127.0.0.1:%1/report.xml');
    });
    return called.kind + ':' + await called.h.data;
  )").arg(server.Port()));
  EXPECT_TRUE(r.settled);
  EXPECT_EQ(r.value.toString().toStdString(), "data:ответ сервера") << r.error.toStdString();
  delete form;
  SetUiServices(nullptr);
}

// A transfer that waits for its server keeps the application's timers
// running; after a second the progress dialog shows, and its "Отмена" ends
// the transfer with the error the user reads.
TEST(QtUiServices, ProgressDialogOfAStalledTransferCancelsIt) {
  QtUiServices ui;
  SetUiServices(&ui);
  testing::TestHttpServer silent([](const testing::RecordedRequest&) { return testing::Reply{"", false, true}; });
  int ticks = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start();
  QString caption;
  QTimer presser;
  presser.setInterval(20);
  QObject::connect(&presser, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QProgressDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        caption = b->text();
        b->click();
      }
    }
  });
  presser.start();
  std::string error;
  try {
    OpenReadStreamOrThrow("http://" + silent.Host() + "/f.xml")->ReadAll();
  } catch (const std::exception& e) {
    error = e.what();
  }
  SetUiServices(nullptr);
  EXPECT_EQ(error, "Передача данных с сервером 127.0.0.1 прервана пользователем");
  EXPECT_EQ(caption, "Отмена");
  // The timer kept firing through the second before the dialog (a frozen
  // loop gives none; a busy machine gives fewer than the hundred it asks for).
  EXPECT_GT(ticks, 10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return silent.Abandoned() == 1; }, 10000));
}

}  // namespace
}  // namespace vexa
