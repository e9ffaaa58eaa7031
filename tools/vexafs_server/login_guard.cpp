/*
 * Counts failed logins per address and login under one mutex, locks a pair out with a doubling
 * window after too many, and bounds the table by pruning when it fills.
 */
#include "tools/vexafs_server/login_guard.h"

#include <algorithm>

namespace vexa::vexafs {

std::string LoginGuard::Key(const std::string& address, const std::string& login) {
  // A NUL cannot come from a header, so no two pairs share a key.
  return address + '\0' + login;
}

bool LoginGuard::Locked(const std::string& address, const std::string& login) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pairs_.find(Key(address, login));
  return it != pairs_.end() && now_() < it->second.lockedUntil;
}

void LoginGuard::Failed(const std::string& address, const std::string& login) {
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::time_point now = now_();
  // Pruning runs only when the table is full, before a new pair may be added.
  if (pairs_.size() >= kMaxPairs) Prune(now);
  Pair& p = pairs_[Key(address, login)];
  p.lastFailure = now;
  if (++p.failures <= kFreeFailures) return;
  // Failure 4 locks for 10 s, 5 for 20 s, 6 for 40 s; from failure 10 (640 s) the 600 s cap holds.
  // Capping doublings at 16 keeps the shift small.
  int doublings = std::min(p.failures - kFreeFailures - 1, 16);
  p.lockedUntil = now + std::min<std::chrono::seconds>(kFirstLockout * (1 << doublings), kLongestLockout);
}

void LoginGuard::Succeeded(const std::string& address, const std::string& login) {
  std::lock_guard<std::mutex> lock(mutex_);
  pairs_.erase(Key(address, login));
}

size_t LoginGuard::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pairs_.size();
}

void LoginGuard::Prune(Clock::time_point now) {
  std::erase_if(pairs_, [&](const auto& entry) {
    const Pair& p = entry.second;
    // Drops pairs no longer locked whose last failure is at least the longest window old.
    return now >= p.lockedUntil && now - p.lastFailure >= kLongestLockout;
  });
  // If still full, pairs with the oldest last failure go until a slot is free.
  while (pairs_.size() >= kMaxPairs) {
    auto oldest = std::min_element(pairs_.begin(), pairs_.end(), [](const auto& a, const auto& b) {
      return a.second.lastFailure < b.second.lastFailure;
    });
    pairs_.erase(oldest);
  }
}

}  // namespace vexa::vexafs
