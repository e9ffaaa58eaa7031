// The chooser program: its input and output over real pipes, in-process
// (driven with key presses) and as the program the module starts.
#include "cryptobridge/chooser/chooser_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "base/testing/test_locations.h"
#include "cryptobridge/chooser/chooser_test_support.h"

namespace vexa::crypto::chooser {
namespace {

using testing::kRequestLine;
using testing::kToday;

// Both ends are close-on-exec, so the chooser program started by the last test does not inherit
// them.
struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    r = fds[0];
    w = fds[1];
  }
  ~Pipe() {
    CloseWrite();
    if (r >= 0) ::close(r);
  }
  // Runs before the reader starts, so the bytes must fit in the pipe's buffer or the test blocks.
  void Write(const QByteArray& bytes) { EXPECT_EQ(::write(w, bytes.constData(), bytes.size()), bytes.size()); }
  void CloseWrite() {
    if (w >= 0) ::close(w);
    w = -1;
  }
  // Closes the write end first, because without that `read` would wait for more instead of seeing
  // the end.
  QByteArray ReadAll() {
    CloseWrite();
    QByteArray out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(r, buf, sizeof buf)) > 0) out.append(buf, n);
    return out;
  }
};

// Runs `act` on the chooser's window once it is shown, from the event loop.
void WhenShown(std::function<void(QWidget*)> act) {
  // Polls every 10 ms from the event loop, since RunChooser blocks the test inside exec until the
  // window answers.
  auto* timer = new QTimer;
  timer->setInterval(10);
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  // Copies `act` into the lambda so it outlives this function.
  QObject::connect(timer, &QTimer::timeout, [timer, started, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      timer->deleteLater();
      // Stopped as well as scheduled for deletion, so it cannot fire again and run `act` twice.
      timer->stop();
      act(modal);
    } else if (started->elapsed() > 10000) {
      timer->deleteLater();
      timer->stop();
      ADD_FAILURE() << "the chooser's window did not appear";
    }
  });
  timer->start();
}

TEST(ChooserProgram, KeysChooseTheSecondCertificateAndItsThumbprintIsTheAnswer) {
  Pipe in, out;
  in.Write(kRequestLine + "\n");
  bool onTop = false;
  WhenShown([&](QWidget* window) {
    // The flag is read while the window is shown, after RunChooser has set it.
    onTop = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    auto* list = window->findChild<QTreeWidget*>();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
  });
  EXPECT_EQ(RunChooser(in.r, out.w, kToday), 0);
  // The answer is the second offer's thumbprint followed by one line end.
  EXPECT_EQ(out.ReadAll(), testing::kThumbB.toUtf8() + "\n");
  EXPECT_TRUE(onTop);
}

TEST(ChooserProgram, TheEndOfItsInputWhileShownCancels) {
  Pipe in, out;
  in.Write(kRequestLine + "\n");
  // Ending the input while the window is shown makes its watcher read end-of-file and cancel,
  // giving exit 1 with nothing written.
  WhenShown([&](QWidget*) { in.CloseWrite(); });
  EXPECT_EQ(RunChooser(in.r, out.w, kToday), 1);
  EXPECT_EQ(out.ReadAll(), "");
}

TEST(ChooserProgram, InputThatIsNoRequestIsRefusedWithoutAWindow) {
  // Covers, in order: no line at all, a line with no end, text that is not JSON, no offers, and an
  // offer with no thumbprint. Each must exit with 2.
  const QByteArray inputs[] = {
      "",                                                               // ends at once
      kRequestLine,                                                     // no line end
      "not json\n",                                                     //
      R"({"title":"t","certificates":[]})" "\n",                        // nothing to offer
      R"({"certificates":[{"subjectName":"Без отпечатка"}]})" "\n",   //
  };
  for (const QByteArray& input : inputs) {
    SCOPED_TRACE(input.toStdString());
    Pipe in, out;
    in.Write(input);
    in.CloseWrite();
    bool shown = false;
    // Closes any modal window that appears, so a wrongly shown dialog fails the check rather than
    // hanging the test.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
      if (QWidget* w = QApplication::activeModalWidget()) shown = true, w->close();
    });
    guard.start(10);
    EXPECT_EQ(RunChooser(in.r, out.w, kToday), 2);
    EXPECT_FALSE(shown);
    EXPECT_EQ(out.ReadAll(), "");
  }
}

// The program as the module starts it: no arguments for the toolkit, the
// request on its input; input that ends cancels it, input that is no
// request is named on standard error.
TEST(ChooserProgram, TheProgramAnswersByItsExitCode) {
  struct Case {
    QByteArray input;
    int exitCode;
    QByteArray error;
  };
  for (const Case& c : {Case{kRequestLine + "\n", 1, ""}, Case{"[1]\n", 2, "vexa-cert-chooser: "}}) {
    QProcess chooser;
    // main hands the toolkit only the program name. The unknown platform given here must therefore
    // have no effect, or the program could not start.
    chooser.start(QString::fromStdString(vexa::testing::Location("CERT_CHOOSER")), {QStringLiteral("-platform"), QStringLiteral("no-such")});
    ASSERT_TRUE(chooser.waitForStarted(10000));
    chooser.write(c.input);
    // The end of input comes after a valid request, so the program cancels with 1. The "[1]" input
    // parses as JSON but is not an object, so it exits with 2 and names itself on standard error.
    chooser.closeWriteChannel();
    ASSERT_TRUE(chooser.waitForFinished(20000));
    EXPECT_EQ(chooser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(chooser.exitCode(), c.exitCode);
    EXPECT_EQ(chooser.readAllStandardOutput(), "");
    EXPECT_TRUE(chooser.readAllStandardError().contains(c.error));
  }
}

}  // namespace
}  // namespace vexa::crypto::chooser
