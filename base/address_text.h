#pragma once
// Addresses as messages and logs show them.

#include <string>
#include <string_view>

namespace vexa {

// `address` with the password of its "scheme://login:password@host" part
// replaced by "***"; unchanged when it carries none.
std::string AddressWithoutPassword(std::string_view address);

}  // namespace vexa
