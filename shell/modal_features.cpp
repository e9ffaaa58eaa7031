/*
 * Turns a modal page dialog's features text into sizes and flags, places the dialog's rectangle on
 * a screen, and resolves the dialog's address against its opener's. ParseModalFeatures lower-cases
 * the text, splits it into items and reads each size through SizeValue, which needs the screen
 * extent for percentages. PlaceModalDialog then fills unset sizes from the caller's defaults and
 * centres the dialog unless centring is off.
 */
#include "shell/modal_features.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "base/utf8.h"

namespace vexa {

namespace {

// Succeeds only when the whole trimmed text is a number. "12abc" fails because from_chars stops
// before the end.
bool ParseNumber(std::string_view s, double& out) {
  s = TrimView(s);
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A size value against the screen extent for percentages.
int SizeValue(std::string_view value, int extent) {
  double n = 0;
  if (EndsWith(value, "px")) {
    // A fractional "10.7px" truncates to 10.
    return ParseNumber(value.substr(0, value.size() - 2), n) ? static_cast<int>(n) : 520;
  }
  if (EndsWith(value, "%")) {
    if (!ParseNumber(value.substr(0, value.size() - 1), n)) n = 50;
    // For example, "50%" of a height of 1080 gives lround(540.0) = 540; "abc%" falls back to 50%.
    return static_cast<int>(std::lround(extent * n / 100.0));
  }
  // A bare number is taken as pixels and truncates like "px".
  return ParseNumber(value, n) ? static_cast<int>(n) : 500;
}

bool IsOff(std::string_view v) { return v == "0" || v == "off" || v == "no"; }
bool IsOn(std::string_view v) { return v == "1" || v == "on" || v == "yes"; }

// An address that starts with a scheme of its own ("https:", "vexafs:",
// "about:") is absolute too; a single letter before ":" is not a scheme.
bool HasOwnScheme(std::string_view lower) {
  size_t i = 0;
  // Counts leading letters, and after the first character also digits, "+", "-" and ".". "c:\x"
  // stops at i=1, so a drive letter is no scheme, while "https:" stops at i=5 on ":".
  while (i < lower.size() && ((lower[i] >= 'a' && lower[i] <= 'z') || (i > 0 && ((lower[i] >= '0' && lower[i] <= '9') ||
                                                                            lower[i] == '+' || lower[i] == '-' || lower[i] == '.')))) {
    ++i;
  }
  return i >= 2 && i < lower.size() && lower[i] == ':';
}

}  // namespace

TModalFeatures ParseModalFeatures(std::string_view features, int screenWidth, int screenHeight) {
  TModalFeatures f;
  const std::string text = AsciiLower(features);
  std::string_view rest = text;
  while (true) {
    const size_t semi = rest.find(';');
    const std::string_view item = rest.substr(0, semi);
    // An empty item ends the list, so in "a:1;;b:2" the b item is never read, and a trailing ";"
    // simply ends it.
    if (item.empty()) break;
    const size_t colon = item.find(':');
    const std::string_view name = TrimView(item.substr(0, colon));
    std::string_view value;
    if (colon != std::string_view::npos) {
      const std::string_view after = item.substr(colon + 1);
      // Only the text up to a second ":" counts: "dialogtop: 10:20" reads "10".
      value = TrimView(after.substr(0, after.find(':')));
    }
    // Centring and scroll bars stay on for any value except "0", "off" or "no", an empty value
    // included; the status bar needs an explicit "1", "on" or "yes".
    if (name == "dialogheight") f.height = SizeValue(value, screenHeight);
    else if (name == "dialogwidth") f.width = SizeValue(value, screenWidth);
    else if (name == "dialogleft") f.left = SizeValue(value, screenWidth);
    else if (name == "dialogtop") f.top = SizeValue(value, screenHeight);
    else if (name == "center") f.center = !IsOff(value);
    else if (name == "scroll") f.scrollBars = !IsOff(value);
    else if (name == "status") f.statusBar = IsOn(value);
    // "resizable" is accepted and changes nothing: the size is never fixed.
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 1);
  }
  return f;
}

TDialogGeometry PlaceModalDialog(const TModalFeatures& f, int screenWidth, int screenHeight, int defaultWidth,
                                 int defaultHeight) {
  TDialogGeometry g;
  // Any negative value counts as unset, so a parsed "0px" width stays 0.
  g.width = f.width >= 0 ? f.width : defaultWidth;
  g.height = f.height >= 0 ? f.height : defaultHeight;
  if (f.center) {
    // Integer division rounds toward zero: a width of 601 on a screen 1280 wide gives left = 679 /
    // 2 = 339.
    g.left = (screenWidth - g.width) / 2;
    g.top = (screenHeight - g.height) / 2;
  } else {
    // With centring off, an axis that has no position given is still centred.
    g.left = f.left >= 0 ? f.left : (screenWidth - g.width) / 2;
    g.top = f.top >= 0 ? f.top : (screenHeight - g.height) / 2;
  }
  return g;
}

std::string ResolveDialogAddress(std::string_view address, std::string_view openerAddress) {
  const std::string lower = AsciiLower(address);
  // These markers are searched for anywhere in the lower-cased address, not only at its start, and
  // any match keeps the address as it is.
  if (lower.find("file:") != std::string::npos || lower.find("http:") != std::string::npos ||
      lower.find("mk:@") != std::string::npos || HasOwnScheme(lower)) {
    return std::string(address);
  }
  const size_t cut = openerAddress.find_last_of("/\\");
  if (cut == std::string_view::npos) return std::string(address);
  // Keeps the opener's address through its last separator: opener "vexafs:/app/main.htm" with
  // "dlg.htm" gives "vexafs:/app/dlg.htm".
  return std::string(openerAddress.substr(0, cut + 1)) + std::string(address);
}

}  // namespace vexa
