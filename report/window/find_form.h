#pragma once
// The find dialog of the report windows ("Поиск"): one window for the whole
// program, created hidden at start-up and shown over the report window that
// asks for it. It stays on top and searches the grid of that window; its
// options and search history are kept under
// "Software\Tarmilon\VexaBrowser\SearchForm".
//
// Threads: the user-interface thread.

#include <QDialog>
#include <QPointer>
#include <string>

#include "report/window/report_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vexa {

class TFindForm : public QDialog {
  Q_OBJECT

 public:
  // The program's find dialog, created hidden on first use.
  static TFindForm& Instance();
  // Frees it (end of the program, tests).
  static void Destroy();

  // Shows the dialog searching in `form`.
  void ShowFor(TReportForm* form);
  TReportForm* Target() const { return target_; }

  // The "Найти" button: the text goes to the top of the history, then the
  // next match becomes the current cell. False when nothing was found.
  bool FindNext();

  QComboBox* TextBox() const { return text_; }
  QCheckBox* Whole() const { return whole_; }
  QCheckBox* OnlyColumn() const { return column_; }
  QCheckBox* CaseSensitive() const { return case_; }
  QCheckBox* OnlyValues() const { return values_; }
  QRadioButton* Up() const { return up_; }
  QRadioButton* Down() const { return down_; }
  QPushButton* FindButton() const { return find_; }
  // "Не найдено" after a search that found nothing (more); empty otherwise.
  QString ResultText() const;

  void ReadSettings();
  void WriteSettings();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  explicit TFindForm(QWidget* parent = nullptr);

  QPointer<TReportForm> target_;
  QComboBox* text_;
  QLabel* result_;
  QCheckBox* whole_;
  QCheckBox* column_;
  QCheckBox* case_;
  QCheckBox* values_;
  QRadioButton* up_;
  QRadioButton* down_;
  QPushButton* find_;
};

// Creates the find dialog hidden, as the program does at start-up.
void CreateSearchWindow();

}  // namespace vexa
