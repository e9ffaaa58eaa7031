/*
 * Builds, checks and displays codes made of characters at fixed 1-based positions. A TCoder holds
 * blocks, and each block holds parameters, which take their characters from a chosen option, and
 * always elements, which carry fixed characters. An element is active only while all its condition
 * names are in the coder's defined list, and choosing an option adds the names that option
 * defines, so one choice switches other elements on or off. ComposeCode writes active values into
 * a zero-filled code, VerifyCode rebuilds the definitions by reading options back from a code, and
 * ShowCode fills the position boxes a dialog displays.
 */
#include "dicts/VexaCoder.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>

#include "base/utf8.h"
#include "base/xml_reader.h"
#include "dicts/dict_errors.h"
#include "dicts/line_feed_stream.h"
#include "services/address.h"
#include "services/place_file.h"

namespace vexa {
namespace {

// Codes are handled as code points so that positions count characters, not UTF-8 bytes.
std::u32string ToChars(std::string_view s) {
  std::u32string out;
  size_t pos = 0;
  while (pos < s.size()) out.push_back(Utf8Next(s, pos));
  return out;
}

std::string ToText(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) Utf8Append(out, c);
  return out;
}

int LastPosition(const std::vector<int>& positions) {
  return positions.empty() ? 0 : *std::max_element(positions.begin(), positions.end());
}

// The code's characters at `positions`: empty when the code is shorter than
// the list or than the first position; a blank for a position beyond the code.
std::u32string CharsAt(const std::u32string& code, const std::vector<int>& positions) {
  // Only the first position is checked against the length: code "AB" with positions {1,3} gives "A
  // ", while code "A" with positions {2} gives nothing.
  if (positions.empty() || code.size() < positions.size() || code.size() < static_cast<size_t>(positions.front()))
    return {};
  std::u32string out;
  for (int p : positions) out.push_back(static_cast<size_t>(p) <= code.size() ? code[static_cast<size_t>(p) - 1] : U' ');
  return out;
}

// Writes `value` at `positions` when the value covers every position and the
// code reaches every one of them.
void WriteAt(std::u32string& code, const std::vector<int>& positions, const std::u32string& value) {
  // A value shorter than the position list writes nothing and extra characters are ignored; a code
  // shorter than the highest position is left unchanged.
  if (value.size() < positions.size() || code.size() < static_cast<size_t>(LastPosition(positions))) return;
  for (size_t i = 0; i < positions.size(); ++i) code[static_cast<size_t>(positions[i]) - 1] = value[i];
}

// Each coder takes the next number when it is made and again when it is cleared.
std::atomic<uint64_t> gSerial{0};
ICoderDialog* gDialog = nullptr;

}  // namespace

std::vector<std::string> SplitCoderList(const std::string& text) {
  std::vector<std::string> items;
  for (std::string_view item : SplitView(text, ','))
    if (!item.empty()) items.emplace_back(item);
  return items;
}

// ---- elements

bool TCoderElement::IsActive() const {
  // An element with no conditions is always active, and names match without regard to letter case.
  return std::all_of(conditions.begin(), conditions.end(), [&](const std::string& c) { return coder_->IsDefined(c); });
}

void TParam::TakeDefines(const TOption* option) {
  // The previous option's names are removed first. Since defined holds each name once, a name that
  // another element also defined is removed too.
  for (const std::string& d : defines) Coder().Undefine(d);
  defines = option ? option->defines : std::vector<std::string>{};
  for (const std::string& d : defines) Coder().Define(d);
}

// The index counts only the options active now, and the first one whose value equals the code's
// characters wins. Without a match, the names of the earlier option stay defined.
int TParam::SelectFromCode(const std::u32string& code) {
  value = ToText(CharsAt(code, positions));
  activeOptions.clear();
  int found = -1;
  for (const auto& option : options) {
    if (!option->IsActive()) continue;
    if (found < 0 && option->value == value) found = static_cast<int>(activeOptions.size());
    activeOptions.push_back(option.get());
  }
  if (found >= 0) TakeDefines(activeOptions[static_cast<size_t>(found)]);
  index = found;
  return found;
}

bool TParam::IsVisible() const {
  if (!IsActive()) return false;
  return std::none_of(block_->always.begin(), block_->always.end(), [&](const auto& a) {
    // An active always element that starts at the same position owns that box, so the parameter is
    // hidden.
    return !a->positions.empty() && a->FirstPosition() == FirstPosition() && a->IsActive();
  });
}

const TAlways* TBlock::GroupWriter(int first) const {
  const TAlways* writer = nullptr;
  // When several active always elements share a first position, the last one listed writes.
  for (const auto& a : always)
    if (!a->positions.empty() && a->FirstPosition() == first && a->IsActive()) writer = a.get();
  return writer;
}

void TBlock::Apply(std::u32string& code) const {
  if (!IsActive()) return;
  // A parameter whose conditions do not hold writes nothing: its positions
  // may belong to an alternative parameter that is active.
  for (const auto& p : params)
    if (p->IsActive()) WriteAt(code, p->positions, ToChars(p->value));
  // Always groups are written after parameters, so they overwrite a parameter that shares their
  // positions; done keeps each group to a single write.
  std::vector<int> done;
  for (const auto& a : always) {
    const int first = a->FirstPosition();
    if (a->positions.empty() || std::find(done.begin(), done.end(), first) != done.end()) continue;
    done.push_back(first);
    if (const TAlways* w = GroupWriter(first)) WriteAt(code, w->positions, ToChars(w->value));
  }
}

bool TBlock::Verify(const std::u32string& code) {
  // An inactive block fails verification, so a block whose conditions no earlier choice defined
  // rejects every code.
  if (!IsActive()) return false;
  // All parameters select their options first, so their defines are in place before visibility and
  // options are checked.
  for (const auto& p : params) p->SelectFromCode(code);
  for (const auto& p : params)
    if (p->IsVisible() && p->index < 0) return false;
  for (const auto& a : always) {
    if (a->positions.empty()) continue;
    const TAlways* w = GroupWriter(a->FirstPosition());
    // Each group is checked against its writer once for every member; a group with no active
    // writer is not checked.
    if (w && CharsAt(code, w->positions) != ToChars(w->value)) return false;
  }
  return true;
}

void TBlock::Show(const std::u32string& code) {
  for (const auto& p : params) p->SelectFromCode(code);
  shownActive = IsActive();
  // One box per first position; what it shows, by precedence: the group's
  // active always element, else the last active parameter there, else the
  // last parameter there.
  std::map<int, TPosBox> strip;
  std::map<int, int> rank;  // precedence of what fills each box
  // Width grows to the widest element at a position, whichever element wins. Text and validity
  // come from the highest rank: active writer 2, active parameter 1, inactive parameter 0, other
  // always elements -1. An equal rank replaces the earlier entry, so the last one listed wins.
  auto fill = [&](int first, int r, const std::vector<int>& positions, const std::u32string& chars, bool valid) {
    TPosBox& box = strip[first];
    box.first = first;
    box.width = std::max(box.width, static_cast<int>(positions.size()));
    if (rank.count(first) && rank[first] > r) return;
    rank[first] = r;
    box.text = ToText(chars);
    box.valid = valid;
  };
  for (const auto& p : params) {
    if (p->positions.empty()) continue;
    // An empty code shows each element's own value instead of characters read from the code.
    const std::u32string chars = code.empty() ? ToChars(p->value) : CharsAt(code, p->positions);
    fill(p->FirstPosition(), p->IsActive() ? 1 : 0, p->positions, chars, p->index >= 0);
  }
  for (const auto& a : always) {
    if (a->positions.empty()) continue;
    if (a.get() != GroupWriter(a->FirstPosition())) {
      fill(a->FirstPosition(), -1, a->positions, {}, true);  // the box exists, an inactive element shows nothing
      continue;
    }
    const std::u32string want = ToChars(a->value);
    const std::u32string chars = code.empty() ? want : CharsAt(code, a->positions);
    fill(a->FirstPosition(), 2, a->positions, chars, chars == want);
  }
  boxes.clear();
  for (auto& [first, box] : strip) boxes.push_back(box);
  visibleParams.clear();
  for (const auto& p : params)
    if (p->IsVisible()) visibleParams.push_back(p.get());
}

// ---- coder

TCoder::TCoder() : serial_(++gSerial) {}

void TCoder::Clear() {
  defined.clear();
  blocks.clear();
  caption.clear();
  minLength = maxLength = 0;
  // code keeps its text, so LoadFrom shows it against the new structure.
  serial_ = ++gSerial;
}

bool TCoder::IsDefined(const std::string& name) const {
  return std::any_of(defined.begin(), defined.end(), [&](const std::string& d) { return SameText(d, name); });
}

void TCoder::Define(const std::string& name) {
  if (!IsDefined(name)) defined.push_back(name);
}

void TCoder::Undefine(const std::string& name) {
  auto it = std::find_if(defined.begin(), defined.end(), [&](const std::string& d) { return SameText(d, name); });
  if (it != defined.end()) defined.erase(it);
}

std::string TCoder::ComposeCode() {
  // Starts from minLength zeros. A position beyond minLength is never written, since WriteAt needs
  // the code to reach it.
  std::u32string c(static_cast<size_t>(minLength), U'0');
  for (const auto& b : blocks) b->Apply(c);
  code = ToText(c);
  return code;
}

bool TCoder::VerifyCode(const std::string& value) {
  // Definitions come only from options read from this code. Blocks are checked in order and the
  // first failure stops the check, so earlier blocks define the names that later blocks rely on.
  defined.clear();
  const std::u32string c = ToChars(value);
  return std::all_of(blocks.begin(), blocks.end(), [&](const auto& b) { return b->Verify(c); });
}

void TCoder::ShowCode(const std::string& value) {
  // defined is not reset here, so selections build on the names already defined.
  code = value;
  const std::u32string c = ToChars(value);
  for (const auto& b : blocks) b->Show(c);
}

void TCoder::ChooseOption(TParam& param, int activeIndex) {
  // activeIndex counts the options that were active at the last selection, and other values are
  // ignored. Recomposing and showing the code let the new option's names switch elements on or
  // off.
  if (activeIndex < 0 || activeIndex >= static_cast<int>(param.activeOptions.size())) return;
  const TOption* option = param.activeOptions[static_cast<size_t>(activeIndex)];
  param.value = option->value;
  param.TakeDefines(option);
  ShowCode(ComposeCode());
}

// ---- loading

namespace {

int ParseInt(std::string_view text, bool positive, const std::string& file, long line, const std::string& what) {
  int n = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be a number: positions must be at least 1 and lengths at least 0,
  // otherwise an EDictFileError names the file, line and text.
  if (ec != std::errc() || p != text.data() + text.size() || text.empty() || (positive && n < 1) || (!positive && n < 0))
    throw EDictFileError(file, line, what + " \"" + std::string(text) + "\" не является " +
                                         (positive ? "номером позиции (целым числом от 1)" : "целым числом"));
  return n;
}

// Tracks the open block and parameter. Params and always elements outside a block, options outside
// a parameter or under one with an empty caption, and unknown elements are all ignored.
class TCoderReader : public IXmlEventHandler {
 public:
  TCoderReader(TCoder& coder, TLineFeedStream& input, std::string file)
      : coder_(coder), input_(input), file_(std::move(file)) {}

  void StartElement(const std::string& name, const XmlAttributes& a) override {
    if (name == "coder") {
      coder_.caption = a.Get("caption");
      coder_.minLength = Length(a.Get("minlength"), "minlength");
      if (coder_.minLength > kMaxCodeLength)
        throw EDictFileError(file_, input_.Line(),
                             "minlength " + std::to_string(coder_.minLength) + " больше " +
                                 std::to_string(kMaxCodeLength) + " знаков");
      coder_.maxLength = Length(a.Get("maxlength"), "maxlength");
    } else if (name == "block") {
      auto b = std::make_unique<TBlock>(&coder_);
      b->caption = a.Get("caption");
      b->conditions = SplitCoderList(a.Get("conditions"));
      block_ = b.get();
      coder_.blocks.push_back(std::move(b));
    } else if (name == "param" && block_) {
      auto p = std::make_unique<TParam>(&coder_, block_);
      p->caption = a.Get("caption");
      p->conditions = SplitCoderList(a.Get("conditions"));
      p->positions = Positions(a.Get("positions"));
      param_ = p.get();
      block_->params.push_back(std::move(p));
    } else if (name == "option" && param_ && !param_->caption.empty()) {
      auto o = std::make_unique<TOption>(&coder_);
      o->caption = a.Get("caption");
      o->value = a.Get("value");
      o->conditions = SplitCoderList(a.Get("conditions"));
      o->defines = SplitCoderList(a.Get("defines"));
      param_->options.push_back(std::move(o));
    } else if (name == "always" && block_) {
      auto w = std::make_unique<TAlways>(&coder_);
      w->conditions = SplitCoderList(a.Get("conditions"));
      w->positions = Positions(a.Get("positions"));
      w->value = a.Get("value");
      block_->always.push_back(std::move(w));
    }
  }
  void Text(const std::string&) override {}
  // Closing resets the current element, so later options are not attached to a finished parameter.
  void EndElement(const std::string& name) override {
    if (name == "param") {
      param_ = nullptr;
    } else if (name == "block") {
      block_ = nullptr;
      param_ = nullptr;
    }
  }

 private:
  int Length(const std::string& text, const char* what) {
    // An absent length reads as 0 (the code is then empty).
    const std::string t = Trim(AsciiLower(text));
    return t.empty() ? 0 : ParseInt(t, false, file_, input_.Line(), what);
  }
  // Positions are comma-separated with empty items skipped; a bad item reports the line being
  // read.
  std::vector<int> Positions(const std::string& text) {
    std::vector<int> out;
    for (const std::string& item : SplitCoderList(text))
      out.push_back(ParseInt(item, true, file_, input_.Line(), "positions:"));
    return out;
  }

  TCoder& coder_;
  TLineFeedStream& input_;
  std::string file_;
  TBlock* block_ = nullptr;
  TParam* param_ = nullptr;
};

}  // namespace

void TCoder::LoadFrom(TStream& input, const std::string& name) {
  Clear();
  TLineFeedStream lines(input);
  TCoderReader reader(*this, lines, name);
  try {
    ReadXml(lines, reader, XmlErrors::Throw);
  } catch (const EXmlParseError& e) {
    Clear();
    throw EDictFileError(name, e.Line(), std::string("ошибка XML: ") + e.what());
  } catch (const EStreamError& e) {
    Clear();
    throw EDictFileError(name, 0, e.what());
  } catch (...) {
    Clear();
    throw;
  }
  ShowCode(code);
}

bool TCoder::Load(const std::string& place, const std::string& fileName) {
  Clear();
  // Clearing first means an empty name or a file that cannot be opened leaves an empty coder and
  // returns false.
  if (fileName.empty()) return false;
  TStreamPtr s = place.empty() ? OpenReadStream(fileName) : OpenPlaceFile(place, fileName);
  if (!s) return false;
  LoadFrom(*s, place.empty() ? fileName : place + "/" + fileName);
  return true;
}

// ---- the component

void SetCoderDialog(ICoderDialog* dialog) { gDialog = dialog; }
ICoderDialog* CoderDialog() { return gDialog; }

TVexaCoder::TVexaCoder() = default;
TVexaCoder::~TVexaCoder() = default;

bool TVexaCoder::Reload() { return coder_.Load(FilePlace(), FileName()); }

bool TVexaCoder::Lookup(const std::string&, int, bool, TDictionaryRow& row, const std::string& value) {
  // With Verify off or an empty value, every lookup passes and adds no column; otherwise a value
  // that passes verification is added to the row.
  if (!Verify || value.empty()) return true;
  if (!coder_.VerifyCode(value)) return false;
  row.push_back(value);
  return true;
}

bool TVexaCoder::SelectValue(const std::string&, int, std::string& value) {
  coder_.ShowCode(value);
  ICoderDialog* dialog = CoderDialog();
  // When there is no dialog, or the dialog returns false, value is left untouched.
  if (!dialog || !dialog->Edit(coder_)) return false;
  value = coder_.code;
  return true;
}

void TVexaCoder::ListItems(const std::string&, int, std::vector<std::string>&) {}

}  // namespace vexa
