#pragma once
// Slowing down password guessing without holding a thread: failed logins
// are counted per client address and login, and a pair that failed too
// often is refused outright, without checking the password, until its
// lock-out window has passed.
//
//   kFreeFailures (3) failures in a row cost nothing; the next failure
//   locks the pair for kFirstLockout (10 s), every failure after a lock-out
//   doubles the window, up to kLongestLockout (10 min). A correct login
//   forgets the pair's failures. Attempts refused while locked are not
//   checked and do not count.
//
// So a guesser gets 3 tries at once, then one after 10 s, 20 s, 40 s ... and
// then 6 an hour; a real user from another address, or with another login,
// is not affected. Pairs are forgotten once their window has passed and no
// failure came for the longest window; at most kMaxPairs are kept (the
// oldest give way), so a flood of invented logins cannot exhaust memory.
//
// Thread-safe.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vexa::vexafs {

class LoginGuard {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kFreeFailures = 3;
  static constexpr std::chrono::seconds kFirstLockout{10};
  static constexpr std::chrono::seconds kLongestLockout{600};
  static constexpr size_t kMaxPairs = 10000;

  // `now` is the clock (tests hand in their own).
  explicit LoginGuard(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

  // True while the pair is locked out: refuse without checking.
  bool Locked(const std::string& address, const std::string& login);
  void Failed(const std::string& address, const std::string& login);
  void Succeeded(const std::string& address, const std::string& login);
  size_t Size();  // pairs kept

 private:
  struct Pair {
    int failures = 0;
    Clock::time_point lockedUntil{};
    Clock::time_point lastFailure{};
  };
  static std::string Key(const std::string& address, const std::string& login);
  void Prune(Clock::time_point now);

  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::map<std::string, Pair> pairs_;
};

}  // namespace vexa::vexafs
