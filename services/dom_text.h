#pragma once
// DOM documents as the program hands them to scripts: XML text in UTF-8,
// parsed and written with libxml2. A document is loaded from bytes by its
// declared encoding; no network access and no external entities.

#include <optional>
#include <string>
#include <string_view>

namespace vexa {

// The bytes of a document as UTF-8 XML text (its declaration then names
// UTF-8); nothing when the bytes are not a well-formed document.
std::optional<std::string> LoadDomText(std::string_view bytes);

// The XML text of the document element of a UTF-8 document text (without
// declaration, comments or processing instructions outside it); nothing
// when the text has no document element.
std::optional<std::string> DocumentElementXml(std::string_view documentText);

// A new document whose document element is an empty element `name`.
// Throws std::invalid_argument when `name` is not an XML name.
std::string NewDomText(const std::string& name);

}  // namespace vexa
