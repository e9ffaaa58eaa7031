#pragma once
// Running an outside program (gpg, the mail client) with an argument
// vector, never through a shell: no character of an argument can change
// what runs.

#include <string>
#include <vector>

namespace vexa {

struct ChildResult {
  bool started = false;   // false: the program was not found or could not start
  bool timedOut = false;  // it ran longer than allowed and was ended
  int status = -1;        // its exit status when it ended by itself
};

// Runs argv[0] (looked up in PATH when it has no "/") with `argv`, its
// standard input fed with `input` (then closed), its output and errors
// dropped, and waits at most `timeoutMs` before ending it.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input, int timeoutMs);

}  // namespace vexa
