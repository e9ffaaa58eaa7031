#pragma once
// TIngLex: the table-driven, context-driven lexer shared by the formula
// parser and the tests language.
//
// The owner registers its token table once (one or more regular expressions
// per token kind). The parser then asks, at each point, for one of a set of
// kinds; only the patterns of those kinds are tried at the current position,
// the longest match wins (ties: earlier kind in the request, then earlier
// registration). A pattern's token text is its first parenthesised group when
// it has one, otherwise the whole match. Tokens never span lines.
//
// Two kinds are special: 0 (`kLexEnd`) matches only when the source is
// exhausted, -999 (`kLexNothing`) is an always-succeeding empty alternative
// used only when no other requested kind matched.
//
// Positions: the line index counts from 0, the column from 1 and counts
// characters (UTF-8 code points) of the line. Patterns are Perl-compatible
// (PCRE2, UTF mode); matching is case-sensitive unless a pattern is
// registered with the modifier "i". Invalid UTF-8 in the text never makes a
// match fail with an error; such bytes simply do not match.
//
// Failure: only Expect/Require throw, with EIngLexException carrying the
// position and the message users see. A malformed pattern given to AddToken
// is a programming error and throws std::invalid_argument.
//
// Threads: one lexer is used by one thread at a time.

#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

inline constexpr int kLexEnd = 0;
inline constexpr int kLexNothing = -999;

struct TLexRec {
  int Kind = kLexEnd;
  std::string Text;
};

class EIngLexException : public std::runtime_error {
 public:
  EIngLexException(int line, int col, std::string text);
  int Line() const { return line_; }
  int Col() const { return col_; }
  // The message without the position prefix.
  const std::string& Text() const { return text_; }

 private:
  int line_;
  int col_;
  std::string text_;
};

class TIngLex {
 public:
  TIngLex();
  ~TIngLex();
  TIngLex(const TIngLex&) = delete;
  TIngLex& operator=(const TIngLex&) = delete;

  // Registers `pattern` for `kind`. Modifiers: "i" (ignore case), "s" (dot
  // matches line breaks), "m" (multi-line anchors), "x" (extended syntax);
  // "r" and "g" are accepted and change nothing. A pattern text registered
  // before (compared exactly) only gets its kind replaced.
  void AddToken(const std::string& pattern, int kind, const std::string& modifiers = "");

  // Splits at CR LF, LF or CR; resets the position to line 0, column 1 and
  // empties the mark stack.
  void SetText(std::string_view text);
  void SetLines(std::vector<std::string> lines);

  void Mark();
  void Restore();   // no effect on an empty mark stack
  void DropMark();  // no effect on an empty mark stack

  bool Accept(std::span<const int> kinds, TLexRec& token);
  bool Accept(std::initializer_list<int> kinds, TLexRec& token) {
    return Accept(std::span<const int>(kinds.begin(), kinds.size()), token);
  }
  bool Expect(std::span<const int> kinds, TLexRec& token);
  bool Expect(std::initializer_list<int> kinds, TLexRec& token) {
    return Expect(std::span<const int>(kinds.begin(), kinds.size()), token);
  }
  bool Skip(std::initializer_list<int> kinds);
  bool Require(std::initializer_list<int> kinds);

  // A saved position; SetPosition returns to it (the mark stack is kept).
  struct TLexPos {
    int line = 0;
    size_t offset = 0;
    bool operator<(const TLexPos& o) const { return line != o.line ? line < o.line : offset < o.offset; }
    bool operator==(const TLexPos& o) const = default;
  };
  TLexPos Position() const { return {line_, pos_}; }
  void SetPosition(TLexPos p) { line_ = p.line, pos_ = p.offset; }

  int Line() const { return line_; }
  // 1-based column in characters.
  int Col() const;
  // True when only blank lines (or nothing) remain.
  bool AtEnd();

 private:
  struct Entry;
  bool Read(std::span<const int> kinds, TLexRec& token, bool raise);
  void SkipBlankLines();
  std::string_view CurrentLine() const;
  const std::vector<size_t>& EntriesOf(int kind);
  [[noreturn]] void Fail(const std::vector<const Entry*>& tried);

  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<std::pair<int, std::vector<size_t>>> byKind_;  // rebuilt lazily
  bool byKindValid_ = false;
  std::vector<std::string> lines_;
  int line_ = 0;
  size_t pos_ = 0;  // byte offset in the current line
  std::vector<int> markLines_;
  std::vector<size_t> markPos_;
};

// Joins items with commas; an item holding a blank, a comma, a control
// character or a double quote is enclosed in double quotes, inner quotes
// doubled.
std::string CommaText(const std::vector<std::string>& items, char delimiter = ',');

}  // namespace vexa
