#pragma once
// Opening a file (or a folder) with the program the desktop associates with
// it, and hearing whether a program took it. The report window opens its
// Excel exports through one and tells the user when nothing could open the
// file. The window uses its own TDesktopFileOpener unless it is handed
// another (tests hand one whose program fails in a known way).
//
// Threads: the user-interface thread, with an event loop.

#include <functional>
#include <string>

namespace vexa {

class IFileOpener {
 public:
  virtual ~IFileOpener() = default;
  // Starts opening `path`. `done` is called once, later, from the event
  // loop: true when a program took the file, false when none could.
  virtual void Open(const std::string& path, std::function<void(bool opened)> done) = 0;
};

// Through the desktop's opener program, `xdg-open` by default, started with
// an argument vector. The file counts as opened when the program ends with
// status 0, or is still running after `settleMs` (a desktop without a file
// manager of its own runs the viewer under it until the viewer closes). It
// counts as not opened when the program is missing or cannot start, or ends
// with another status ("no method available", status 3, when no program
// handles the file's type). The opener program is never killed: it
// outlives the window, and the viewer it started with it.
class TDesktopFileOpener : public IFileOpener {
 public:
  explicit TDesktopFileOpener(std::string program = "xdg-open", int settleMs = 3000)
      : program_(std::move(program)), settleMs_(settleMs) {}
  void Open(const std::string& path, std::function<void(bool opened)> done) override;

 private:
  std::string program_;
  int settleMs_;
};

}  // namespace vexa
