/*
 * Finds the GnuPG home, checks that gpg and its keyrings exist, and encrypts or decrypts a file by
 * running gpg in batch mode through RunChild. Decryption passes the passphrase on gpg's standard
 * input. It reports success only when gpg exits with 0 in time and the output file exists.
 */
#include "services/email/gnupg.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/fs_util.h"
#include "base/settings.h"
#include "services/email/child_process.h"
#include "services/script_path.h"

namespace vexa {
std::string GnuPGHome() {
  auto configured = TSettingsStore::Default().Read(SettingsScope::Machine, "Software\\GNU\\GnuPG", "HomeDir");
  if (configured && !configured->empty()) return LocalPath(*configured);
  const char* home = std::getenv("HOME");
  // With HOME unset or empty this is "/.gnupg".
  return std::string(home && *home ? home : "") + "/.gnupg";
}

bool GnuPGInstalled() {
  const std::string home = IncludeTrailingSlash(GnuPGHome());
  return !FindInPath("gpg").empty() && (FileExists(home + "pubring.kbx") || FileExists(home + "pubring.gpg")) &&
         FileExists(home + "trustdb.gpg");
}

void GnuPGEncrypt(const std::string& in, const std::string& out, const std::string& keyId) {
  const std::string source = LocalPath(in);
  if (!FileExists(source)) return;
  // "--" ends the options, so a file name that starts with "-" stays a name.
  RunChild({"gpg", "--homedir", GnuPGHome(), "--batch", "-r", keyId, "--yes", "-o", LocalPath(out), "-e", "--", source},
           "", 600000);
}

bool GnuPGDecrypt(const std::string& in, const std::string& out, const std::string& passphrase) {
  const std::string source = LocalPath(in), target = LocalPath(out);
  if (!FileExists(source)) return false;
  ::unlink(target.c_str());
  std::string input = passphrase + "\n";
  ChildResult r = RunChild({"gpg", "--homedir", GnuPGHome(), "--batch", "--quiet", "--yes", "--pinentry-mode",
                            "loopback", "--passphrase-fd", "0", "-o", target, "-d", "--", source},
                           input, 50000);
  // Clears the passphrase copy before the string frees its memory.
  explicit_bzero(input.data(), input.size());
  bool ok = r.started && !r.timedOut && r.status == 0 && FileExists(target);
  if (!ok) ::unlink(target.c_str());
  return ok;
}

}  // namespace vexa
