#pragma once
// Checking a user name and password against the system's logon, through
// PAM. The password is used for the one conversation and never kept,
// logged or shown.

#include <string>

namespace vexa {

// The PAM service the check runs under: the machine setting
// "Software\Tarmilon\VexaBrowser\Logon" / "PamService" when present, else
// "login". Only the machine's settings are asked, so a page cannot choose
// a service that lets everybody in.
std::string LogonServiceName();

// True when `service` authenticates `user` with `password` and the account
// may be used now. An empty user name is false at once, without asking PAM.
// Never throws.
bool CheckLogon(const std::string& service, const std::string& user, const std::string& password);

}  // namespace vexa
