#pragma once
// The certificate chooser program: reads the request line from `inFd`,
// shows the chooser and writes the chosen thumbprint and a line end to
// `outFd`. Gives the exit code: 0 chosen, 1 cancelled (also when `inFd`
// ends while the window is shown: the caller is gone), 2 when the input is
// not a request (the reason on standard error). Needs a QApplication.

#include <QDate>

namespace vexa::crypto::chooser {

int RunChooser(int inFd, int outFd, QDate today = QDate::currentDate());

}  // namespace vexa::crypto::chooser
