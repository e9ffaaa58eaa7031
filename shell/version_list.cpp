/*
 * Reads the update checker's versions list from XML into entries, compares dotted version ids by
 * their first two numbers, picks the entries newer than the running version and builds the
 * download's local file name and address. ParseVersionList feeds VersionsReader the events of
 * ReadXmlString and rethrows parse errors as std::runtime_error. NewerVersions relies on
 * CompareVersions, which reads each number through Part.
 */
#include "shell/version_list.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "base/utf8.h"
#include "base/xml_reader.h"

namespace vexa {

namespace {

// Keeps the names of the open elements as a path. Only a version directly under a history root
// opens an entry, and only that version's direct children date and features fill it. Elements
// anywhere else are passed over.
class VersionsReader : public IXmlEventHandler {
 public:
  std::vector<TVersionEntry> entries;
  void StartElement(const std::string& name, const XmlAttributes& attrs) override {
    path_.push_back(name);
    if (name == "version" && path_.size() == 2 && path_[0] == "history") {
      // Date and features start empty. The digest is lowered to keep the header's rule that sha256
      // is lower-case hex.
      entries.push_back({attrs.Get("id"), "", AsciiLower(attrs.Get("sha256")), {}});
      inVersion_ = true;
    }
  }
  void Text(const std::string& text) override {
    // Only text whose parent is a direct child of an open version counts: history/version/date is
    // a path of size 3.
    if (!inVersion_ || path_.size() != 3) return;
    if (path_.back() == "date") entries.back().date = text;
    else if (path_.back() == "features") entries.back().features.push_back(text);
  }
  void EndElement(const std::string& name) override {
    // Checked before pop_back, while the version itself is still the last name of a two-name path.
    if (name == "version" && path_.size() == 2) inVersion_ = false;
    path_.pop_back();
  }

 private:
  std::vector<std::string> path_;
  bool inVersion_ = false;
};

// Returns the index-th dot-separated number, or 0 when there is no such part or the part is not
// all digits. Part("2.5.1", 1) skips "2." and parses "5". Part("2", 1) finds no dot and gives 0.
// Part("2a.5", 0) stops at "a" and gives 0.
int Part(std::string_view version, int index) {
  for (int i = 0; i < index; ++i) {
    const size_t dot = version.find('.');
    if (dot == std::string_view::npos) return 0;
    version.remove_prefix(dot + 1);
  }
  version = version.substr(0, version.find('.'));
  int value = 0;
  auto [p, ec] = std::from_chars(version.data(), version.data() + version.size(), value);
  return ec == std::errc() && p == version.data() + version.size() ? value : 0;
}

}  // namespace

std::vector<TVersionEntry> ParseVersionList(std::string_view xml) {
  VersionsReader reader;
  try {
    ReadXmlString(xml, reader, XmlErrors::Throw);
  } catch (const EXmlParseError& e) {
    // The message keeps the parser's own text after a fixed prefix.
    throw std::runtime_error(std::string("Список версий поврежден: ") + e.what());
  }
  return reader.entries;
}

int CompareVersions(std::string_view a, std::string_view b) {
  // An empty id compares as 0.0, so "" equals "0" and "0.0" but is older than "0.1".
  if (a.empty()) a = "0.0";
  if (b.empty()) b = "0.0";
  // Only the first two parts count: "2.5.1" and "2.5.9" compare equal. Parts compare as numbers,
  // so "2.10" is newer than "2.9".
  for (int i = 0; i < 2; ++i) {
    const int x = Part(a, i), y = Part(b, i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::vector<TVersionEntry> NewerVersions(const std::vector<TVersionEntry>& list, std::string_view current) {
  std::vector<TVersionEntry> out;
  for (const TVersionEntry& e : list) {
    // Copies each whole entry in list order. An entry whose id equals current is not newer.
    if (CompareVersions(e.id, current) > 0) out.push_back(e);
  }
  return out;
}

std::string DownloadFileName(const std::string& folder, const std::string& localFileName,
                             const std::string& version, const std::string& extension) {
  std::string v = version;
  // Dots and spaces of the version become underscores. Folder "d", local name "app.exe", version
  // "2.5 beta" and extension "zip" give "d/app_2_5_beta.zip".
  for (char& c : v) {
    if (c == '.' || c == ' ') c = '_';
  }
  const std::string stem = std::filesystem::path(localFileName).replace_extension().string();
  return folder + "/" + stem + "_" + v + "." + extension;
}

std::string DownloadAddress(const std::string& downloadUrl, const std::string& extension) {
  // Searches a lowered copy, whose positions match the original because ASCII lowering keeps the
  // length. Everything from the first ".exe" on is dropped, so "Setup.EXE" with "zip" becomes
  // "Setup.zip".
  const size_t at = AsciiLower(downloadUrl).find(".exe");
  if (at == std::string::npos) return downloadUrl;
  return downloadUrl.substr(0, at) + "." + extension;
}

bool DownloadNeedsDigest(std::string_view address) {
  const std::string lower = AsciiLower(std::string(address));
  return lower.rfind("http://", 0) == 0 || lower.rfind("http_zip://", 0) == 0;
}

}  // namespace vexa
