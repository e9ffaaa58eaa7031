#include "report/report_places.h"

#include <filesystem>
#include <system_error>

#include "base/utf8.h"

namespace vexa {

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
  // Only the last path part is checked for a dot, so "sub.d/units" still gets ".xml" added.
  if (dot == std::string::npos) {
    s.file = id + ".xml";
  } else if (EndsWithText(id, ".code") || EndsWithText(id, ".cod")) {
    s.file = id;
    s.verify = false;
  } else if (EndsWithText(id, ".dic")) {
    s.kind = TDictionarySource::Plain;
    s.file = id;
  } else if (EndsWithText(id, ".htm")) {
    s.kind = TDictionarySource::Html;
    s.address = PlaceAddress(place, id);
  } else {
    s.file = id;  // ".xml" and any other extension: a coder file
  }
  return s;
}

}  // namespace vexa
