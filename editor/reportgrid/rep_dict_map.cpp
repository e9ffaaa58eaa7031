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
  size_t start = 0;
  for (;;) {
    size_t semi = map.find(';', start);
    std::string_view field = map.substr(start, semi == std::string_view::npos ? semi : semi - start);
    std::vector<TMapTarget> targets;
    size_t from = 0;
    for (;;) {
      size_t comma = field.find(',', from);
      std::string_view t =
          TrimView(field.substr(from, comma == std::string_view::npos ? comma : comma - from));
      if (!t.empty()) targets.push_back(ParseTarget(t));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    if (!keyFound && field.find('@') != std::string_view::npos) {
      m.keyField = static_cast<int>(m.fields.size()) + 1;
      keyFound = true;
    }
    m.fields.push_back(std::move(targets));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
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
