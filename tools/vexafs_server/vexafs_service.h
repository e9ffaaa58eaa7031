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
//
// Handle() may be called from several threads at once.

#include <memory>
#include <string>

#include "base/stream.h"
#include "tools/vexafs_server/accounts.h"
#include "tools/vexafs_server/root_paths.h"

namespace vexa::vexafs {

struct Request {
  std::string command;
  std::string login;
  std::string password;
  std::string path;
  bool zipped = false;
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

  // `body` is the request body (read only by put); it throws EStreamError
  // when the body breaks off.
  Answer Handle(const Request& request, TStreamPtr body) const;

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

  RootPaths root_;
  Accounts accounts_;
  Rights anonymous_;
};

// Reads the client's path: UTF-8 as it is, other bytes as windows-1251.
std::string DecodeClientText(const std::string& raw);

}  // namespace vexa::vexafs
