#pragma once
// Coders: dictionaries whose values are fixed-length codes composed position
// by position from choices. A coder file (XML) describes blocks of
// parameters, each parameter's options, and fixed "always" values; options
// may define condition names that switch other elements on.
//
// The model here composes, checks and shows codes without any window; the
// dialog "Редактирование кода" (dicts/ui) draws what ShowCode leaves in the
// model and calls ChooseOption when the user picks an option.
//
// Codes are counted in characters (UTF-8 text inside the program).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "editor/reportgrid/CEClasses.h"
#include "dicts/dict_component.h"

namespace vexa {

class TCoder;
class TBlock;
class TParam;

// The longest code a coder file may ask for: every code is composed in
// memory at that length, so a mistyped length must not claim gigabytes.
inline constexpr int kMaxCodeLength = 10000;

// Splits a list attribute at ","; runs of commas count as one separator and
// empty items are dropped; items are not trimmed.
std::vector<std::string> SplitCoderList(const std::string& text);

class TCoderElement {
 public:
  explicit TCoderElement(TCoder* coder) : coder_(coder) {}
  virtual ~TCoderElement() = default;

  TCoder& Coder() const { return *coder_; }
  // Active when every condition is in the coder's defined set.
  bool IsActive() const;
  // The first position (1-based), 0 without positions.
  int FirstPosition() const { return positions.empty() ? 0 : positions.front(); }

  std::string caption;
  std::vector<std::string> conditions;
  std::vector<int> positions;  // 1-based, each at least 1

 private:
  TCoder* coder_;
};

class TOption : public TCoderElement {
 public:
  using TCoderElement::TCoderElement;
  // What the drop-down shows: value, ". " and the option's caption.
  std::string Caption() const { return value + ". " + caption; }

  std::string value;
  std::vector<std::string> defines;
};

class TAlways : public TCoderElement {
 public:
  using TCoderElement::TCoderElement;
  std::string value;
};

class TParam : public TCoderElement {
 public:
  TParam(TCoder* coder, TBlock* block) : TCoderElement(coder), block_(block) {}
  TBlock& Block() const { return *block_; }

  // Selects the option matching the code's characters at the positions
  // (see TCoder). Returns the index among the active options, -1 none.
  int SelectFromCode(const std::u32string& code);
  // Visible: active, and no active always element of the block starts at
  // the same first position (such an element overrides the parameter).
  bool IsVisible() const;
  // Replaces the defines this parameter has put into the defined set with
  // those of `option` (nullptr: none).
  void TakeDefines(const TOption* option);

  std::vector<std::unique_ptr<TOption>> options;
  std::string value;                          // current value
  int index = -1;                             // current option among activeOptions, -1 none
  std::vector<const TOption*> activeOptions;  // as of the last selection
  std::vector<std::string> defines;           // put into the defined set by the current option

 private:
  TBlock* block_;
};

// One box of a block's position strip: the characters of the elements that
// start at `first`.
struct TPosBox {
  int first = 0;
  int width = 0;  // characters
  std::string text;
  bool valid = true;
};

class TBlock : public TCoderElement {
 public:
  using TCoderElement::TCoderElement;

  // Writes the block into `code` (composing).
  void Apply(std::u32string& code) const;
  // Checks the block against `code`, selecting every parameter.
  bool Verify(const std::u32string& code);
  // Selects every parameter from `code` and works out the strip and the
  // visible parameters (showing).
  void Show(const std::u32string& code);

  // The always element that writes for the group starting at `first`: the
  // last active one, nullptr when none is active.
  const TAlways* GroupWriter(int first) const;

  std::vector<std::unique_ptr<TParam>> params;
  std::vector<std::unique_ptr<TAlways>> always;

  // As of the last Show:
  bool shownActive = false;
  std::vector<TPosBox> boxes;              // in position order
  std::vector<const TParam*> visibleParams;  // in file order
};

class TCoder {
 public:
  TCoder();
  TCoder(const TCoder&) = delete;
  TCoder& operator=(const TCoder&) = delete;

  // Empties the coder: no blocks, an empty defined set.
  void Clear();
  // Loads a coder file: with a place through the file places (a folder or a
  // compiled-help file), without one by address. A file that cannot be
  // opened leaves the coder empty and returns false. A malformed file throws
  // EDictFileError naming the file and the line, and leaves the coder empty.
  bool Load(const std::string& place, const std::string& fileName);
  // Loads from a stream; `name` is what errors call the file.
  void LoadFrom(TStream& input, const std::string& name);

  // A code of MinLength "0"s with every active block written in.
  std::string ComposeCode();
  // Whether `code` passes every block (clears the defined set first).
  bool VerifyCode(const std::string& code);
  // Makes `code` current and selects every parameter from it, working out
  // what the dialog shows (blocks' strips, visible parameters, choices).
  void ShowCode(const std::string& code);
  // The user picked active option `activeIndex` of `param`: its value and
  // defines become the parameter's, the code is composed and shown.
  void ChooseOption(TParam& param, int activeIndex);

  bool IsDefined(const std::string& name) const;
  void Define(const std::string& name);    // adds when not present
  void Undefine(const std::string& name);  // removes one occurrence

  std::string caption;
  int minLength = 0;
  int maxLength = 0;
  std::vector<std::unique_ptr<TBlock>> blocks;
  std::vector<std::string> defined;
  std::string code;  // current code
  // Changes with every load, so a dialog can tell whether the controls it
  // built for this coder still fit.
  uint64_t Serial() const { return serial_; }

 private:
  uint64_t serial_;
};

// The dialog that edits a coder's code. The program makes one at start
// (dicts/ui); without one (the command line, tests of the model) coders
// cannot ask the user.
class ICoderDialog {
 public:
  virtual ~ICoderDialog() = default;
  // Shows `coder` (whose current code is already shown) modally; true when
  // the user confirms with OK.
  virtual bool Edit(TCoder& coder) = 0;
};
void SetCoderDialog(ICoderDialog* dialog);
ICoderDialog* CoderDialog();

// The coder component: a dictionary over a coder file, registered under its
// CoderId.
class TVexaCoder : public TFileDictionary {
 public:
  TVexaCoder();
  ~TVexaCoder() override;

  bool Verify = true;
  TCoder& Coder() { return coder_; }
  // Loads the coder file (TCoder::Load); a malformed file throws.
  bool Reload() override;

  bool Lookup(const std::string& name, int keyField, bool allowQuery, TDictionaryRow& row,
              const std::string& value) override;
  bool SelectValue(const std::string& name, int reserved, std::string& value) override;
  void ListItems(const std::string& name, int field, std::vector<std::string>& items) override;

 private:
  TCoder coder_;
};

}  // namespace vexa
