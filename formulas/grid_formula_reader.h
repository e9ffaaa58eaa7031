#pragma once
// Opening a template for its formulas: where it is found. Its formula cells
// are read over the shared template reader (TRepGridFormulas).

#include <string>

#include "base/stream.h"

namespace vexa {

// Decodes %XX escapes; a "%" not followed by two hex digits stays.
std::string DecodePercentEscapes(const std::string& text);

// The template `name` at `place` (see TRepGridFormulas::FormulaFilePlace),
// or null when it cannot be opened.
TStreamPtr OpenFormulaTemplate(const std::string& place, const std::string& name);

}  // namespace vexa
