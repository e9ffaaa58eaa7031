#include "report/report_places.h"

#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vexa {

namespace {

bool EndsWithNoCase(const std::string& text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i]) return false;
  }
  return true;
}

}  // namespace

bool IsUrl(const std::string& name) { return name.find("://") != std::string::npos; }

std::string PlaceAddress(const std::string& place, const std::string& name) {
  std::error_code ec;
  if (!place.empty() && std::filesystem::is_directory(place, ec)) return "file://" + place + "/" + name;
  if (!place.empty() && std::filesystem::is_regular_file(place, ec)) return "mk:@MSITStore:" + place + "::/" + name;
  if (IsUrl(name)) return name;
  return "file://" + name;
}

std::string TemplateAddress(const std::string& place, const std::string& name) {
  if (place.empty() || IsUrl(name)) return name;
  std::error_code ec;
  if (std::filesystem::is_regular_file(place, ec)) return "mk:@MSITStore:" + place + "::/" + name;
  if (place.back() == '/' || place.back() == '\\') return place + name;
  return place + "/" + name;
}

TDictionarySource DictionarySourceFor(const std::string& id, const std::string& place) {
  TDictionarySource s;
  const std::string file = std::filesystem::path(id).filename().string();
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos) {
    s.file = id + ".xml";
  } else if (EndsWithNoCase(id, ".code") || EndsWithNoCase(id, ".cod")) {
    s.file = id;
    s.verify = false;
  } else if (EndsWithNoCase(id, ".dic")) {
    s.kind = TDictionarySource::Plain;
    s.file = id;
  } else if (EndsWithNoCase(id, ".htm")) {
    s.kind = TDictionarySource::Html;
    s.address = PlaceAddress(place, id);
  } else {
    s.file = id;  // ".xml" and any other extension: a coder file
  }
  return s;
}

}  // namespace vexa
