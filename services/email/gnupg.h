#pragma once
// Encrypting and decrypting files with the installed GnuPG: the "gpg"
// program of PATH, run with an argument vector and "--homedir" set to the
// configured home folder. A passphrase goes to gpg through a pipe on its
// standard input, never on its command line, and is not kept.

#include <string>

namespace vexa {

// The machine setting "Software\GNU\GnuPG" / "HomeDir", else ~/.gnupg.
std::string GnuPGHome();

// gpg is in PATH and the home folder holds a keyring (pubring.kbx or
// pubring.gpg) and a trust database.
bool GnuPGInstalled();

// Encrypts `in` for the key `keyId` into `out` (replaced), when `in`
// exists. Waits at most 600 s. Reports nothing.
void GnuPGEncrypt(const std::string& in, const std::string& out, const std::string& keyId);

// Decrypts `in` into `out` with `passphrase`, waiting at most 50 s. `out`
// is deleted first. True when gpg succeeded and `out` exists; on any
// failure (a wrong passphrase) no `out` is left. False when `in` does not
// exist.
bool GnuPGDecrypt(const std::string& in, const std::string& out, const std::string& passphrase);

}  // namespace vexa
