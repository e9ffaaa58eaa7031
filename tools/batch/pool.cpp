#include "tools/batch/pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vexa::batch {
namespace {

// The number of threads of this process, from /proc/self/stat.
int ThreadCount() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces: count fields after it.
  size_t at = text.rfind(')');
  if (at == std::string::npos) return 0;
  int field = 2, threads = 0;
  for (size_t i = at + 1; i < text.size() && field < 20; ++i) {
    if (text[i] == ' ') ++field;
    if (field == 20) std::from_chars(text.data() + i + 1, text.data() + text.size(), threads);
  }
  return threads;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// What the processes share: the next item to take, and the item each worker
// slot is working on (kIdle between items).
constexpr int64_t kIdle = -1;
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "the counters are shared between processes");

class TShared {
 public:
  explicit TShared(unsigned slots) : length_(kCurrentAt + slots * sizeof(std::atomic<int64_t>)) {
    block_ = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (block_ == MAP_FAILED) {
      throw std::runtime_error(std::string("cannot share memory with workers: ") + std::strerror(errno));
    }
    next_ = new (block_) std::atomic<size_t>(0);
    current_ = reinterpret_cast<std::atomic<int64_t>*>(static_cast<char*>(block_) + kCurrentAt);
    for (unsigned k = 0; k < slots; ++k) new (current_ + k) std::atomic<int64_t>(kIdle);
  }
  ~TShared() { munmap(block_, length_); }
  TShared(const TShared&) = delete;
  TShared& operator=(const TShared&) = delete;

  std::atomic<size_t>& Next() { return *next_; }
  std::atomic<int64_t>& Current(unsigned slot) { return current_[slot]; }

 private:
  static constexpr size_t kCurrentAt = 64;  // a cache line of its own for the counter
  size_t length_;
  void* block_;
  std::atomic<size_t>* next_;
  std::atomic<int64_t>* current_;
};

// A worker's life: it takes items until there are none, writes each answer
// as a record to its answer file and, when the caller wants results as they
// come, a byte to its signal pipe. It holds the pipe until it ends, so the
// caller sees its end there.
[[noreturn]] void WorkerMain(TShared& shared, size_t count, unsigned slot, int answers, int signal, bool live,
                             const std::function<std::string(size_t)>& work) {
  for (;;) {
    const size_t i = shared.Next().fetch_add(1);
    if (i >= count) {
      // Closing the pipe tells the caller at once; the process takes a
      // while longer to go.
      close(signal);
      _exit(0);
    }
    shared.Current(slot).store(static_cast<int64_t>(i));
    std::string answer;
    try {
      answer = work(i);
    } catch (...) {
      _exit(3);
    }
    if (!WriteAll(answers, std::to_string(i) + ' ' + std::to_string(answer.size()) + '\n' + answer)) _exit(3);
    shared.Current(slot).store(kIdle);
    if (live && !WriteAll(signal, "\n")) _exit(3);
  }
}

struct TWorker {
  pid_t pid = -1;
  unsigned slot = 0;
  int answers = -1;  // the memory file the worker writes its answers to
  int signal = -1;   // the read end of its signal pipe
  off_t read = 0;    // how much of the answers has been taken
  std::string partial;  // the start of an answer not complete yet
};

// Forks the worker of `slot`; nullopt when the system refuses.
std::optional<TWorker> StartWorker(TShared& shared, size_t count, unsigned slot, bool live,
                                   const std::function<std::string(size_t)>& work) {
  int answers = memfd_create("vexa-answers", MFD_CLOEXEC);
  if (answers < 0) return std::nullopt;
  int signal[2];
  if (pipe2(signal, O_CLOEXEC) != 0) {
    close(answers);
    return std::nullopt;
  }
  // Whatever waits in the buffers must not be written twice.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  shared.Current(slot).store(kIdle);
  pid_t pid = fork();
  if (pid == 0) {
    // Nothing else of the parent stays open here: another worker's signal
    // pipe held by this one would hide that worker's end.
    const int low = std::min(answers, signal[1]), high = std::max(answers, signal[1]);
    close_range(3, low - 1, 0);
    close_range(low + 1, high - 1, 0);
    close_range(high + 1, ~0U, 0);
    WorkerMain(shared, count, slot, answers, signal[1], live, work);
  }
  close(signal[1]);
  if (pid < 0) {
    close(answers);
    close(signal[0]);
    return std::nullopt;
  }
  TWorker worker;
  worker.pid = pid;
  worker.slot = slot;
  worker.answers = answers;
  worker.signal = signal[0];
  return worker;
}

// Hands `done` the answers the worker has written since the last call.
void TakeAnswers(TWorker& w, const std::function<void(const TWorkResult&)>& done) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = pread(w.answers, buffer, sizeof buffer, w.read);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    w.read += n;
    w.partial.append(buffer, static_cast<size_t>(n));
  }
  // Records: "INDEX SIZE\n" and SIZE bytes; a record not whole yet waits.
  size_t from = 0;
  for (size_t eol; (eol = w.partial.find('\n', from)) != std::string::npos;) {
    const char* head = w.partial.data() + from;
    const char* end = w.partial.data() + eol;
    TWorkResult result;
    size_t size = 0;
    const auto [space, ec] = std::from_chars(head, end, result.index);
    if (ec != std::errc() || space == end || std::from_chars(space + 1, end, size).ec != std::errc()) break;
    if (w.partial.size() - (eol + 1) < size) break;
    result.finished = true;
    result.text = w.partial.substr(eol + 1, size);
    from = eol + 1 + size;
    done(result);
  }
  w.partial.erase(0, from);
}

int Wait(pid_t pid, int options = 0) {
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid, &status, options)) < 0 && errno == EINTR) {
  }
  if (got == 0) return -1;  // still there
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Workers that finished cleanly and are still on their way out: nothing
// waits for them, they are collected later.
std::vector<pid_t>& Leaving() {
  static std::vector<pid_t> pids;
  return pids;
}

void CollectLeaving(int options) {
  std::erase_if(Leaving(), [&](pid_t pid) { return Wait(pid, options) != -1; });
}

}  // namespace

void RunForked(size_t count, unsigned workers, const std::function<std::string(size_t)>& work,
               const std::function<void(const TWorkResult&)>& reached, bool live) {
  CollectLeaving(0);
  if (count == 0) return;
  std::vector<bool> delivered(count, false);
  auto done = [&](const TWorkResult& r) {
    if (r.index >= count || delivered[r.index]) return;
    delivered[r.index] = true;
    reached(r);
  };
  int lastFailure = 3;  // the status of the last worker that did not end cleanly
  if (ThreadCount() > 1) throw std::runtime_error("cannot start workers: the program runs several threads");
  workers = static_cast<unsigned>(std::clamp<size_t>(workers, 1, count));
  TShared shared(workers);
  std::vector<TWorker> running;
  std::vector<unsigned> freeSlots;
  for (unsigned slot = workers; slot-- > 0;) freeSlots.push_back(slot);
  auto startMore = [&] {
    while (shared.Next().load() < count && !freeSlots.empty()) {
      std::optional<TWorker> w = StartWorker(shared, count, freeSlots.back(), live, work);
      if (!w) {
        if (running.empty()) throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(errno));
        return;  // out of processes: the running ones take the rest
      }
      freeSlots.pop_back();
      running.push_back(std::move(*w));
    }
  };
  startMore();
  while (!running.empty()) {
    std::vector<pollfd> fds;
    for (const TWorker& w : running) fds.push_back({w.signal, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    for (size_t i = fds.size(); i-- > 0;) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      TWorker& w = running[i];
      char buffer[4096];
      const ssize_t n = read(w.signal, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      TakeAnswers(w, done);
      if (n > 0) continue;
      // The worker has ended, or is ending after its last item.
      TWorker ended = std::move(w);
      running.erase(running.begin() + static_cast<long>(i));
      close(ended.signal);
      close(ended.answers);
      freeSlots.push_back(ended.slot);
      const int64_t held = shared.Current(ended.slot).load();
      if (held == kIdle) {
        Leaving().push_back(ended.pid);
        continue;
      }
      // It died on an item: that item fails (killed after answering it, it
      // counts as answered: `done` takes the first).
      const int status = Wait(ended.pid);
      lastFailure = status;
      done({static_cast<size_t>(held), false, {}, status});
    }
    startMore();
  }
  CollectLeaving(WNOHANG);
  // A worker killed between taking an item and noting it leaves the item
  // unanswered and held by no one.
  for (size_t i = 0; i < count; ++i) {
    if (!delivered[i]) done({i, false, {}, lastFailure});
  }
}

}  // namespace vexa::batch
