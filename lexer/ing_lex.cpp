// Splits text into tokens with PCRE2 patterns registered under integer kinds. AddToken compiles
// each pattern once, anchored. Read tries every pattern of the requested kinds at the current line
// and byte position, takes the longest match and moves past it. Mark, Restore and DropMark keep a
// stack of positions for backtracking, and SetText or SetLines clears it. A failed Expect throws
// EIngLexException naming every pattern tried and the text that was found.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "lexer/ing_lex.h"

#include <pcre2.h>

#include <algorithm>

#include "base/utf8.h"

namespace vexa {

namespace {

// Limits how much of the rest of the line an error message quotes.
constexpr size_t kFoundTextLimit = 255;

// Adds one PCRE2 flag per modifier letter, in either case, to the fixed options; for example "ix"
// adds CASELESS and EXTENDED. The letters r, g and space are accepted but change nothing, and any
// other letter throws invalid_argument naming the pattern.
uint32_t CompileOptions(const std::string& modifiers, const std::string& pattern) {
  // Reading a token must cost the token, not the rest of the line (long
  // formulas would parse in quadratic time). So: anchored when compiled, not
  // when matched, because the JIT refuses a match-time anchor and the
  // interpreter then checks the whole rest of the line for invalid UTF-8 on
  // every call; and no start optimizations, whose search for a character the
  // pattern requires (a ")" or ":") runs to the end of the line.
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ANCHORED | PCRE2_NO_START_OPTIMIZE;
  for (char m : modifiers) {
    switch (m) {
      case 'i': case 'I': options |= PCRE2_CASELESS; break;
      case 's': case 'S': options |= PCRE2_DOTALL; break;
      case 'm': case 'M': options |= PCRE2_MULTILINE; break;
      case 'x': case 'X': options |= PCRE2_EXTENDED; break;
      case 'r': case 'R': case 'g': case 'G': case ' ': break;
      default:
        throw std::invalid_argument("Unknown modifier '" + std::string(1, m) + "' of pattern " + pattern);
    }
  }
  return options;
}

}  // namespace

// Stores line, column and text apart from the composed message, so callers can read each one
// directly.
EIngLexException::EIngLexException(int line, int col, std::string text)
    : std::runtime_error("Syntax error at line " + std::to_string(line) + " col " + std::to_string(col) + " " +
                         text),
      line_(line),
      col_(col),
      text_(std::move(text)) {}

// Owns one compiled pattern and its match data and frees both. When the pattern has a capture
// group, hasGroup makes Read return the first group instead of the whole match.
struct TIngLex::Entry {
  std::string pattern;
  int kind = 0;
  pcre2_code* code = nullptr;
  pcre2_match_data* match = nullptr;
  bool hasGroup = false;

  ~Entry() {
    if (match) pcre2_match_data_free(match);
    if (code) pcre2_code_free(code);
  }
};

TIngLex::TIngLex() = default;
TIngLex::~TIngLex() = default;

// Adding a pattern that is already registered only changes its kind; the first compile and its
// modifiers are kept. The per-kind index is invalidated first, so a changed kind is also picked
// up. A compile error throws before anything is stored.
void TIngLex::AddToken(const std::string& pattern, int kind, const std::string& modifiers) {
  byKindValid_ = false;
  for (auto& e : entries_) {
    if (e->pattern == pattern) {
      e->kind = kind;
      return;
    }
  }
  auto entry = std::make_unique<Entry>();
  entry->pattern = pattern;
  entry->kind = kind;
  int error = 0;
  PCRE2_SIZE offset = 0;
  entry->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              CompileOptions(modifiers, pattern), &error, &offset, nullptr);
  if (!entry->code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, sizeof buffer);
    throw std::invalid_argument("Bad token pattern " + pattern + ": " + reinterpret_cast<char*>(buffer) +
                                " at offset " + std::to_string(offset));
  }
  pcre2_jit_compile(entry->code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when unavailable
  uint32_t groups = 0;
  pcre2_pattern_info(entry->code, PCRE2_INFO_CAPTURECOUNT, &groups);
  entry->hasGroup = groups > 0;
  // Match data is sized from the pattern, so the ovector has room for every group.
  entry->match = pcre2_match_data_create_from_pattern(entry->code, nullptr);
  entries_.push_back(std::move(entry));
}

// Rebuilds the kind-to-entries index lazily, listing each kind's entries in the order they were
// registered. An unknown kind gets a shared empty list. The returned reference stays valid only
// until the next rebuild.
const std::vector<size_t>& TIngLex::EntriesOf(int kind) {
  if (!byKindValid_) {
    byKind_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
      int k = entries_[i]->kind;
      auto it = std::find_if(byKind_.begin(), byKind_.end(), [k](const auto& p) { return p.first == k; });
      if (it == byKind_.end()) {
        byKind_.emplace_back(k, std::vector<size_t>{});
        it = std::prev(byKind_.end());
      }
      it->second.push_back(i);
    }
    byKindValid_ = true;
  }
  static const std::vector<size_t> none;
  for (const auto& p : byKind_) {
    if (p.first == kind) return p.second;
  }
  return none;
}

// Each \r, \n or \r\n ends one line. So "a\r\n\nb" gives "a", "" and "b", and text after the last
// break becomes a final line.
void TIngLex::SetText(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  SetLines(std::move(lines));
}

void TIngLex::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  line_ = 0;
  pos_ = 0;
  markLines_.clear();
  markPos_.clear();
}

// Restore and DropMark pop this stack and do nothing when it is empty.
void TIngLex::Mark() {
  markLines_.push_back(line_);
  markPos_.push_back(pos_);
}

void TIngLex::Restore() {
  if (markLines_.empty()) return;
  line_ = markLines_.back();
  pos_ = markPos_.back();
  DropMark();
}

void TIngLex::DropMark() {
  if (markLines_.empty()) return;
  markLines_.pop_back();
  markPos_.pop_back();
}

// Gives a one-based column that counts UTF-8 characters before pos_, plus any bytes past the line
// end. With line "жb" and pos_ 2, the result is 2.
int TIngLex::Col() const {
  std::string_view l = line_ < static_cast<int>(lines_.size()) ? std::string_view(lines_[line_]) : "";
  return static_cast<int>(Utf8Length(l.substr(0, std::min(pos_, l.size())))) + 1 +
         static_cast<int>(pos_ > l.size() ? pos_ - l.size() : 0);
}

// Trailing bytes up to and including space are stripped. Patterns therefore never see them, and
// whitespace-only lines count as blank.
std::string_view TIngLex::CurrentLine() const {
  if (line_ >= static_cast<int>(lines_.size())) return {};
  std::string_view l = lines_[line_];
  while (!l.empty() && static_cast<unsigned char>(l.back()) <= ' ') l.remove_suffix(1);
  return l;
}

void TIngLex::SkipBlankLines() {
  while (line_ < static_cast<int>(lines_.size()) && CurrentLine().empty()) ++line_;
}

bool TIngLex::AtEnd() {
  SkipBlankLines();
  return line_ >= static_cast<int>(lines_.size());
}

bool TIngLex::Accept(std::span<const int> kinds, TLexRec& token) { return Read(kinds, token, false); }
bool TIngLex::Expect(std::span<const int> kinds, TLexRec& token) { return Read(kinds, token, true); }

bool TIngLex::Skip(std::initializer_list<int> kinds) {
  TLexRec t;
  return Accept(kinds, t);
}

bool TIngLex::Require(std::initializer_list<int> kinds) {
  TLexRec t;
  return Expect(kinds, t);
}

// Only matches that start at pos_ count, so a token never spans two lines. kLexEnd succeeds only
// once blank lines have run out. kLexNothing succeeds without consuming anything when no pattern
// matched.
bool TIngLex::Read(std::span<const int> kinds, TLexRec& token, bool raise) {
  SkipBlankLines();
  const bool atEnd = line_ >= static_cast<int>(lines_.size());
  std::string_view l = CurrentLine();
  bool nothingAllowed = false;
  const Entry* best = nullptr;
  size_t bestLength = 0;
  std::vector<const Entry*> tried;
  for (int k : kinds) {
    if (atEnd && k == kLexEnd) {
      token.Kind = kLexEnd;
      token.Text.clear();
      return true;
    }
    if (k == kLexNothing) nothingAllowed = true;
    for (size_t index : EntriesOf(k)) {
      Entry* e = entries_[index].get();
      tried.push_back(e);
      if (pos_ > l.size()) continue;
      int rc = pcre2_match(e->code, reinterpret_cast<PCRE2_SPTR>(l.data()), l.size(), pos_, 0,
                           e->match, nullptr);
      if (rc <= 0) continue;
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(e->match);
      size_t length = ov[1] - ov[0];
      // On equal length the earlier match stays, first by its kind's place in kinds and then by
      // registration order. Token text is overwritten only by a strictly longer match, so it
      // always belongs to best.
      if (ov[0] != pos_ || (best && length <= bestLength)) continue;
      best = e;
      bestLength = length;
      // If the group did not take part in the match, the token text is empty.
      if (e->hasGroup && rc > 1 && ov[2] != PCRE2_UNSET) {
        token.Text.assign(l.substr(ov[2], ov[3] - ov[2]));
      } else if (e->hasGroup) {
        token.Text.clear();
      } else {
        token.Text.assign(l.substr(ov[0], length));
      }
    }
  }
  if (best) {
    token.Kind = best->kind;
    pos_ += bestLength;
    // Consuming the rest of a line moves to the start of the next one.
    if (pos_ >= l.size()) {
      ++line_;
      pos_ = 0;
    }
    return true;
  }
  if (nothingAllowed) {
    token.Kind = kLexNothing;
    token.Text.clear();
    return true;
  }
  if (raise) Fail(tried);
  return false;
}

void TIngLex::Fail(const std::vector<const Entry*>& tried) {
  std::vector<std::string> patterns;
  patterns.reserve(tried.size());
  for (const Entry* e : tried) patterns.push_back(e->pattern);
  // Lists the tried patterns through CommaText, then either notes the end of the text or quotes
  // the rest of the line from pos_.
  std::string text = "Ожидается [" + CommaText(patterns) + "]";
  if (line_ >= static_cast<int>(lines_.size())) {
    text += ". Достигнут конец текста";
  } else {
    std::string_view l = CurrentLine();
    text += " найдено " + Utf8Substr(l.substr(std::min(pos_, l.size())), 0, kFoundTextLimit);
  }
  throw EIngLexException(line_, Col(), std::move(text));
}

// Joins the items with delimiter, quoting any item that contains a control byte, a space, a quote
// or the delimiter, and doubling its inner quotes. With ',' the items a, b c and x"y give a,"b
// c","x""y".
std::string CommaText(const std::vector<std::string>& items, char delimiter) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += delimiter;
    const std::string& s = items[i];
    bool quote = std::any_of(s.begin(), s.end(), [delimiter](char c) {
      return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == delimiter;
    });
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

}  // namespace vexa
