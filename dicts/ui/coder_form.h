#pragma once
// The dialog "Редактирование кода": a coder's blocks stacked from the top,
// each with its caption, its position strip (the code's characters, a box
// per first position, red where they do not fit) and a panel per visible
// parameter with a drop-down of its options. Picking an option composes the
// code again and shows it.
//
// The program makes one such dialog at start, hidden, and every coder edits
// its code in it; the controls are built for a coder when it is first shown
// and kept while that coder stays loaded.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <cstdint>
#include <vector>

#include "dicts/VexaCoder.h"

class QScrollArea;
class QVBoxLayout;

namespace vexa {

class TOptionsModel;

// A drop-down of a parameter's active options, drawn item by item on their
// own (word-wrapped) heights; red while the code matches no option.
class TVrkComboBox : public QComboBox {
  Q_OBJECT
 public:
  TVrkComboBox(TParam* param, QWidget* parent);
  TParam* Param() const { return param_; }
  // Takes the parameter's active options and current choice again.
  void Refresh();
  bool IsRed() const { return red_; }
  void showPopup() override;

 private:
  void SetRed(bool red);
  TParam* param_;
  TOptionsModel* model_;
  bool red_ = false;
};

// One box of the position strip.
class TOnePos : public QWidget {
 public:
  TOnePos(int ordinal, int width, QWidget* parent);
  void Show(const TPosBox& box);
  QLabel* Chars() const { return chars_; }

 private:
  QLabel* chars_;
};

class TCoderForm : public QDialog, public ICoderDialog {
  Q_OBJECT
 public:
  explicit TCoderForm(QWidget* parent = nullptr);
  ~TCoderForm() override;

  bool Edit(TCoder& coder) override;
  // Builds the controls for `coder` (when they are not built for it yet) and
  // shows its current state; Edit does this before showing the dialog.
  void Prepare(TCoder& coder);
  TCoder* Coder() const { return coder_; }
  // The drop-down of the parameter captioned `caption` (tests, pictures).
  TVrkComboBox* ComboOf(const std::string& caption) const;
  std::vector<TOnePos*> BoxesOf(size_t block) const;

 private:
  struct BlockView {
    TBlock* block = nullptr;
    QWidget* paramArea = nullptr;
    std::vector<QWidget*> panels;  // one per parameter, in file order
    std::vector<TVrkComboBox*> combos;
    std::vector<TOnePos*> boxes;
  };
  void Build();
  void Refresh();
  void Chosen(TVrkComboBox* combo, int index);

  TCoder* coder_ = nullptr;
  uint64_t builtFor_ = 0;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* blocksLayout_ = nullptr;
  std::vector<BlockView> views_;
};

// Makes the program's hidden "Редактирование кода" dialog, which coders use
// to let the user compose a code, and gives plain dictionaries the list
// dialog "Выбор из списка". Call once at start, after the application object
// exists; the dialog goes when the application quits (or with
// DestroyCodeEditorDialog).
void CreateCodeEditorDialog();
void DestroyCodeEditorDialog();
TCoderForm* CodeEditorDialog();

}  // namespace vexa
