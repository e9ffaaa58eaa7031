#include "tools/batch/pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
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

// A worker's life: item numbers come in on standard input one per line,
// each answer goes out on standard output as one line; end of input ends it.
[[noreturn]] void WorkerMain(const std::function<std::string(size_t)>& work) {
  std::string pending;
  char buffer[256];
  for (;;) {
    size_t eol = pending.find('\n');
    if (eol == std::string::npos) {
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(0);
      pending.append(buffer, static_cast<size_t>(n));
      continue;
    }
    size_t index = 0;
    std::from_chars(pending.data(), pending.data() + eol, index);
    pending.erase(0, eol + 1);
    std::string answer;
    try {
      answer = work(index);
    } catch (...) {
      _exit(3);
    }
    answer.push_back('\n');
    if (!WriteAll(STDOUT_FILENO, answer)) _exit(3);
  }
}

struct TWorker {
  pid_t pid = -1;
  int toChild = -1;    // item numbers
  int fromChild = -1;  // answers
  std::string received;
  std::deque<size_t> pending;  // handed over, not answered yet; the first is being worked on
};

// Forks one worker; nullopt when the system refuses.
std::optional<TWorker> StartWorker(const std::function<std::string(size_t)>& work) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return std::nullopt;
  }
  // Whatever waits in the buffers must not be written twice.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // Nothing else of the parent stays open here: another worker's input
    // pipe held by this one would never see its end.
    close_range(3, ~0U, 0);
    WorkerMain(work);
  }
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return std::nullopt;
  }
  TWorker worker;
  worker.pid = pid;
  worker.toChild = in[1];
  worker.fromChild = out[0];
  return worker;
}

int Reap(TWorker& worker) {
  if (worker.toChild >= 0) close(worker.toChild);
  close(worker.fromChild);
  int status = 0;
  while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// A dead worker's input pipe must give an error, not end the program.
class TIgnoreSigpipe {
 public:
  TIgnoreSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~TIgnoreSigpipe() { sigaction(SIGPIPE, &saved_, nullptr); }
  TIgnoreSigpipe(const TIgnoreSigpipe&) = delete;
  TIgnoreSigpipe& operator=(const TIgnoreSigpipe&) = delete;

 private:
  struct sigaction saved_ {};
};

}  // namespace

void RunForked(size_t count, unsigned workers, const std::function<std::string(size_t)>& work,
               const std::function<void(const TWorkResult&)>& done) {
  if (count == 0) return;
  if (ThreadCount() > 1) throw std::runtime_error("cannot start workers: the program runs several threads");
  if (workers == 0) workers = 1;
  TIgnoreSigpipe sigpipe;
  std::vector<TWorker> running;
  std::deque<size_t> queue;  // items not handed over yet
  for (size_t i = 0; i < count; ++i) queue.push_back(i);
  // Items go over a few at a time, so that neither side wakes the other for
  // every small company, while the last ones still spread over the workers.
  const size_t batch = std::clamp<size_t>(count / (size_t{workers} * 8), 1, 8);
  // Hands the worker its next items, or tells it there are none.
  auto feed = [&](TWorker& w) {
    if (!queue.empty()) {
      std::string text;
      for (size_t k = 0; k < batch && !queue.empty(); ++k) {
        w.pending.push_back(queue.front());
        queue.pop_front();
        text += std::to_string(w.pending.back()) + "\n";
      }
      WriteAll(w.toChild, text);  // a dead worker shows at its output
    } else if (w.toChild >= 0) {
      close(w.toChild);
      w.toChild = -1;
    }
  };
  auto startMore = [&] {
    while (!queue.empty() && running.size() < workers) {
      std::optional<TWorker> w = StartWorker(work);
      if (!w) {
        if (running.empty()) throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(errno));
        return;  // out of processes: the running ones take the rest
      }
      running.push_back(std::move(*w));
      feed(running.back());
    }
  };
  startMore();
  while (!running.empty()) {
    std::vector<pollfd> fds;
    for (const TWorker& w : running) fds.push_back({w.fromChild, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    for (size_t i = fds.size(); i-- > 0;) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      TWorker& w = running[i];
      char buffer[65536];
      ssize_t n = read(w.fromChild, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        w.received.append(buffer, static_cast<size_t>(n));
        for (size_t eol; !w.pending.empty() && (eol = w.received.find('\n')) != std::string::npos;) {
          TWorkResult result;
          result.index = w.pending.front();
          result.finished = true;
          result.text = w.received.substr(0, eol);
          w.received.erase(0, eol + 1);
          w.pending.pop_front();
          if (w.pending.empty()) feed(w);
          done(result);
        }
        continue;
      }
      TWorker dead = std::move(w);
      running.erase(running.begin() + static_cast<long>(i));
      const int status = Reap(dead);
      if (dead.pending.empty()) continue;
      // The item it was working on fails; the ones it had not begun go to
      // the others.
      const size_t failed = dead.pending.front();
      dead.pending.pop_front();
      queue.insert(queue.begin(), dead.pending.begin(), dead.pending.end());
      done({failed, false, {}, status});
    }
    startMore();
  }
}

}  // namespace vexa::batch
