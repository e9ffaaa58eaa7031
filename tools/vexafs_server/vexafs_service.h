#pragma once
// The commands of the remote file protocol, answered from one root folder.
// Independent of sockets: the HTTP side hands in the request's headers and
// body stream and sends back what it gets.
//
// Answers, as clients use them:
//   get      the file's bytes (gzip when zipped is 1); empty when missing
//   put      stores the body (gunzipped when zipped is 1); "OK"
//   files, folders, merge   the listing documents (windows-1251)
//   delete, copydir         "OK", or "ERROR: " and the reason
//   age      packed MS-DOS date and time in decimal; size: bytes; md5: hex
// A refused request (unknown login, wrong password, no right, a path that
// leaves the root) gets status 403 and "ERROR: access denied" (get: empty).
// A client address and login that failed too often are refused with 429
// until their lock-out has passed (login_guard.h). Failures answer 4xx or
// 5xx with "ERROR: " and a reason that names no place outside the root.
//
// With a quota, the files below the root may hold at most that many bytes:
// a put or copydir that would go beyond it is refused with 507 "ERROR:
// quota exceeded" and changes nothing. The count is taken from the disk for
// every such request, so uploads running at the same moment may together
// go a little beyond it.
//
// Every member may be called from several threads at once.

#include <memory>
#include <optional>
#include <string>

#include "base/stream.h"
#include "tools/vexafs_server/accounts.h"
#include "tools/vexafs_server/login_guard.h"
#include "tools/vexafs_server/root_paths.h"

namespace vexa::vexafs {

struct Request {
  std::string command;
  std::string login;
  std::string password;
  std::string path;
  bool zipped = false;
  std::string peer;  // the client's address, for the lock-out of failed logins
};

struct Answer {
  int status = 200;
  std::string body;
  // For get: the content to send after `body` (nullptr when none), gzip-
  // compressed on the way when `gzip` is set. `size` is its length, or -1
  // when unknown.
  TStreamPtr content;
  bool gzip = false;
  int64_t size = -1;
};

class Service {
 public:
  Service(RootPaths root, Accounts accounts, Rights anonymous);

  const RootPaths& Root() const { return root_; }

  // No limit unless set; bytes.
  void SetQuota(int64_t bytes) { quota_ = bytes; }
  // The largest request body worth receiving (the quota), -1 for any.
  int64_t MaxBody() const { return quota_; }

  // Admit, then Perform. `body` is the request body (read only by put); it
  // throws EStreamError when the body breaks off.
  Answer Handle(const Request& request, TStreamPtr body) const;
  // The answer refusing the request (unknown command, login, password or
  // right), or nothing when it may go on: the HTTP side asks before it
  // receives a body.
  std::optional<Answer> Admit(const Request& request) const;
  // Carries out an admitted request.
  Answer Perform(const Request& request, TStreamPtr body) const;

 private:
  Answer Get(const std::string& local, bool zipped) const;
  Answer Put(const std::string& local, bool zipped, TStreamPtr body) const;
  Answer List(const std::string& local, bool folders) const;
  Answer Merge(const std::string& local) const;
  Answer Delete(const std::string& local) const;
  Answer CopyDir(const std::string& paths) const;
  Answer Age(const std::string& local) const;
  Answer Size(const std::string& local) const;
  Answer Md5(const std::string& local) const;

  // The bytes a write may still add, given `replaced` bytes it replaces;
  // -1 without a quota.
  int64_t Room(int64_t replaced) const;

  RootPaths root_;
  Accounts accounts_;
  Rights anonymous_;
  int64_t quota_ = -1;
  mutable LoginGuard guard_;
};

// Reads the client's path: UTF-8 as it is, other bytes as windows-1251.
std::string DecodeClientText(const std::string& raw);

}  // namespace vexa::vexafs
