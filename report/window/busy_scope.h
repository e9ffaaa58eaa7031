#pragma once
// The report window's busy flag and the hourglass cursor for the length of a
// piece of work, restored however the work ends (an error included).

#include <QApplication>

namespace vexa {

class TBusyScope {
 public:
  explicit TBusyScope(bool& busy) : busy_(busy), was_(busy) {
    busy_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyScope() {
    QApplication::restoreOverrideCursor();
    busy_ = was_;
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  bool& busy_;
  bool was_;
};

}  // namespace vexa
