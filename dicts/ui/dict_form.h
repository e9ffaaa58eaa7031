#pragma once
// The list dialog "Выбор из списка": the items of a list ("key=text" lines,
// section headers make tabs) shown in an owner-drawn list; clicking an item
// chooses its key, double-clicking chooses and confirms. Typing while the
// list has the focus jumps to the next item whose key or text begins with
// what was typed (or, failing that, whose text contains it).
//
// The dialog keeps its placement under the user's
// "Software\Tarmilon\VexaBrowser\Dict" key: applied when it is created,
// written when it closes.

#include <QDialog>
#include <string>
#include <vector>

#include "dicts/dict_sections.h"

class QDialogButtonBox;
class QTabBar;

namespace vexa {

class TDictList;

// The settings key of the dialog's placement.
inline constexpr const char* kDictFormSettingsKey = "Software\\Tarmilon\\VexaBrowser\\Dict";

class TDictForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDictForm(QWidget* parent = nullptr);
  ~TDictForm() override;

  // Fills the dialog from `items` with `currentKey` selected where an item
  // holds it (does not show it).
  void Fill(const std::vector<std::string>& items, const std::string& currentKey);
  // Shows the dialog modally; the chosen key on OK, `currentKey` otherwise.
  std::string Execute(const std::vector<std::string>& items, const std::string& currentKey);

  // The key chosen so far (the current key until an item is chosen).
  const std::string& ChosenKey() const { return chosenKey_; }
  QTabBar* Tabs() const { return tabs_; }
  TDictList* List() const { return list_; }
  const TDictSections& Sections() const { return sections_; }

 protected:
  void done(int result) override;

 private:
  void ShowTab(int index, int selectItem);
  void RestorePlacement();
  void SavePlacement();

  QTabBar* tabs_ = nullptr;
  TDictList* list_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  TDictSections sections_;
  std::string chosenKey_;
  bool filling_ = false;
};

// Shows "Выбор из списка" modally over `parent` with `items`; returns the
// chosen key, or `currentKey` unchanged unless the user confirms with OK.
std::string ShowDictForm(QWidget* parent, const std::vector<std::string>& items, const std::string& currentKey);

}  // namespace vexa
