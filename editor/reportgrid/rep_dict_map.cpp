/*
 * Turns a dictionary map string into a list of targets per field and records which field holds the
 * cell's value; HasDisplayTarget then tells whether any field supplies the shown text.
 */
#include "editor/reportgrid/rep_dict_map.h"

#include "base/numbers.h"
#include "base/utf8.h"

namespace vexa {
namespace {

TMapTarget ParseTarget(std::string_view t) {
  TMapTarget target;
  if (t == "@") return target;
  if (t == "*") {
    target.kind = TMapTarget::Display;
    return target;
  }
  size_t colon = t.find(':');
  if (colon != std::string_view::npos) {
    auto line = ParseInt(t.substr(0, colon));
    auto col = ParseInt(t.substr(colon + 1));
    if (line && col) {
      target.kind = TMapTarget::LineColumn;
      target.line = *line;
      target.column = *col;
      return target;
    }
  } else if (auto col = ParseInt(t)) {
    target.kind = TMapTarget::Column;
    target.column = *col;
    return target;
  }
  target.kind = TMapTarget::Param;
  target.param = std::string(t);
  return target;
}

}  // namespace

TDictMap TDictMap::Parse(std::string_view map) {
  TDictMap m;
  bool keyFound = false;
  for (std::string_view field : SplitView(map, ';')) {
    std::vector<TMapTarget> targets;
    for (std::string_view piece : SplitView(field, ',')) {
      std::string_view t = TrimView(piece);
      // Empty pieces are skipped, but an empty field is still pushed, so "@;;*" keeps "*" as the
      // third field.
      if (!t.empty()) targets.push_back(ParseTarget(t));
    }
    // The raw field text is searched for '@' and only the first match counts: "*;@;@" gives
    // keyField 2.
    if (!keyFound && field.find('@') != std::string_view::npos) {
      m.keyField = static_cast<int>(m.fields.size()) + 1;
      keyFound = true;
    }
    m.fields.push_back(std::move(targets));
  }
  return m;
}

bool TDictMap::HasDisplayTarget() const {
  for (const auto& field : fields)
    for (const TMapTarget& t : field)
      if (t.kind == TMapTarget::Display) return true;
  return false;
}

}  // namespace vexa
