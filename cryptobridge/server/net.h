#pragma once
// Transfers of the crypto server: "http:" and "https:" addresses over
// libcurl (no other protocol, redirects included, so a page cannot make the
// server speak anything else); local paths and "file:" addresses directly.

#include <string>
#include <string_view>
#include <vector>

namespace vexa::crypto::server {

// The body at `address`; throws with the address and the reason on failure
// or on an HTTP status of 400 and above.
std::string FetchAddress(const std::string& address, const std::vector<std::string>& headers = {});
// Sends `body` to `address` (PUT for http(s), a file for "file:" and local paths).
void StoreAtAddress(const std::string& address, std::string_view body, const std::vector<std::string>& headers = {});
// POSTs `body` with `contentType` and gives the answer's body.
std::string PostToAddress(const std::string& address, std::string_view body, const std::string& contentType);

// "Name: value" lines of a header text (CR LF or LF separated), blanks dropped.
std::vector<std::string> HeaderLines(std::string_view text);
// True for "http:" and "https:" addresses.
bool IsNetworkAddress(std::string_view address);

}  // namespace vexa::crypto::server
