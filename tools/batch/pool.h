#pragma once
// The bounded worker pool of the batch commands. Companies are worked on in
// child processes: the core objects are made for one thread, and a company
// that crashes the core must not take the others with it.
//
// The workers are forked from the calling process, so they start with
// everything it has loaded and parsed (starting the program anew for each
// worker costs more than checking a small company). Each worker stays for
// the whole run and takes the next item from a counter the processes share,
// so a fast worker simply takes more items and no core waits at the end.
// Answers go to a memory file of each worker, not through the caller: the
// caller is woken for each answer only when `live` asks for it (a progress
// bar), otherwise when a worker ends. A worker that dies fails only the item
// it was working on; a fresh one takes its place.
//
// Contract: call from a single-threaded process (forking copies only the
// calling thread); std::runtime_error otherwise. `work` runs in the
// children, `done` in the caller, once per item, in the order results come
// in.

#include <cstddef>
#include <functional>
#include <string>

namespace vexa::batch {

struct TWorkResult {
  size_t index = 0;        // the item, 0 .. count - 1
  bool finished = false;   // false: its worker died before answering
  std::string text;        // what `work` returned (finished only)
  int exitCode = 0;        // the dead worker's status; 128 + signal when killed
};

// Runs `work(i)` for every i below `count` with at most `workers` children at
// once. `work` returns the item's answer, any bytes. Raises
// std::runtime_error when the process has other threads or no worker can be
// started at all. With `live`, each result reaches `done` as soon as it is
// there; without, possibly only when its worker ends.
void RunForked(size_t count, unsigned workers, const std::function<std::string(size_t)>& work,
               const std::function<void(const TWorkResult&)>& done, bool live = false);

}  // namespace vexa::batch
