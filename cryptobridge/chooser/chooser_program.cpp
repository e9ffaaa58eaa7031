#include "cryptobridge/chooser/chooser_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>

#include "cryptobridge/chooser/cert_chooser_dialog.h"
#include "cryptobridge/common/chooser_protocol.h"

namespace vexa::crypto::chooser {

namespace {

// The bytes up to the first line end (without it); nothing when the input
// ends before one.
std::optional<QByteArray> ReadLine(int fd) {
  QByteArray line;
  char c = 0;
  for (;;) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line.append(c);
  }
}

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

int BadInput(const QString& why) {
  std::fprintf(stderr, "vexa-cert-chooser: %s\n", why.toUtf8().constData());
  return kChooserBadInput;
}

}  // namespace

int RunChooser(int inFd, int outFd, QDate today) {
  std::optional<QByteArray> line = ReadLine(inFd);
  if (!line) return BadInput(QStringLiteral("входные данные закончились до конца запроса"));
  QString error;
  std::optional<TChooserRequest> request = ParseChooserRequest(*line, &error);
  if (!request) return BadInput(error);

  TCertChooserDialog dialog(*request, today);
  // The caller (a browser's page) waits for the answer: the window must not
  // hide behind the browser.
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  // Nothing more comes on the input; its end means the caller has gone.
  ::fcntl(inFd, F_SETFL, ::fcntl(inFd, F_GETFL) | O_NONBLOCK);
  QSocketNotifier watch(inFd, QSocketNotifier::Read);
  QObject::connect(&watch, &QSocketNotifier::activated, &dialog, [&] {
    char buf[256];
    ssize_t n = ::read(inFd, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      watch.setEnabled(false);
      dialog.reject();
    }
  });
  if (dialog.exec() != QDialog::Accepted) return kChooserCancelled;
  return WriteAll(outFd, dialog.chosenThumbprint().toUtf8() + "\n") ? kChooserChosen : kChooserCancelled;
}

}  // namespace vexa::crypto::chooser
