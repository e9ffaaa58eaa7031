#pragma once
// Opening the program's own pages in its browser windows: the pages of
// HTML dictionaries, and a report cell's formula and dependants pages. The
// program hands an implementation to whatever opens such pages; without one
// (the command line, tests of the core) no page is opened.

#include <string>

namespace vexa {

enum TPageWindowFlag : int {
  pwWait = 1,                // return once the window closes, with its data string
  pwShow = 2,                // a shown window (otherwise hidden)
  pwRememberPlacement = 4,   // the window keeps its size and place between runs
};

class IPageWindows {
 public:
  virtual ~IPageWindows() = default;
  // Opens the page at `address` with `data` as its data string (see
  // TPageWindowFlag). With pwWait: the window's final data string; else "".
  virtual std::string OpenPage(const std::string& address, const std::string& data, int flags) = 0;
};

}  // namespace vexa
