#pragma once
// Opening a template for its formulas: where it is found and how its
// formula cells are read.

#include <string>

#include "base/stream.h"

namespace vexa {

// Decodes %XX escapes; a "%" not followed by two hex digits stays.
std::string DecodePercentEscapes(const std::string& text);

// The template `name` at `place` (see TRepGridFormulas::FormulaFilePlace),
// or null when it cannot be opened.
TStreamPtr OpenFormulaTemplate(const std::string& place, const std::string& name);

// Decimals a cell style type gives a computed value.
int DecimalsOfStyleType(int type);

}  // namespace vexa
