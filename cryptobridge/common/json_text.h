#pragma once
// Text handed to a reader that wants well-formed UTF-8: the browser (the
// host's reply) and the certificate chooser (its JSON input).

#include <string>
#include <string_view>

namespace vexa::crypto {

// `s` with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD (a server or a page may hand over text in another
// encoding).
std::string ValidUtf8(std::string_view s);

// `s` as a quoted JSON string: well-formed UTF-8 (as ValidUtf8), with `"`,
// `\` and every control character escaped, so the result never holds a line
// break.
std::string JsonQuoted(std::string_view s);

}  // namespace vexa::crypto
