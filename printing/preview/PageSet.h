#pragma once
// The page dialog: margins, mirrored margins, the page-number position, the
// number on the first page and the first page number, with a sketch of the
// page (or of two facing pages when mirrored).

#include <QDialog>

#include "printing/pages/fastprinting.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace vexa {

class TPageDialog : public QDialog {
  Q_OBJECT
 public:
  // Fields start from `values`; the margins' lowest values come from the
  // default printer (5 mm each when there is none).
  explicit TPageDialog(const TPageSettings& values, QWidget* parent = nullptr);
  // The values as the user left them (the first page number is 1 when the
  // field does not hold a whole number).
  TPageSettings Values() const;

  // Runs the dialog; true (and `values` changed) when confirmed.
  static bool Run(TPageSettings& values);

  // For tests and the sketch.
  QSpinBox* MarginField(int edge) const { return margins_[edge]; }
  QLabel* MarginLabel(int edge) const { return labels_[edge]; }
  QCheckBox* MirrorBox() const { return mirror_; }
  QComboBox* NumbersBox() const { return numbers_; }
  QLineEdit* FirstPageField() const { return firstPage_; }

 private:
  void UpdateLabels();
  TPageSettings base_;
  QSpinBox* margins_[4] = {};  // left, right, top, bottom
  QLabel* labels_[4] = {};
  QCheckBox* mirror_ = nullptr;
  QComboBox* numbers_ = nullptr;
  QCheckBox* onFirst_ = nullptr;
  QLineEdit* firstPage_ = nullptr;
  QWidget* sketch_ = nullptr;
};

// Sketch of text lines on a page of 105 x 148 mm drawn `w` x `h` pixels:
// the text rectangle for the given margins (millimetres).
QRect SketchTextRect(int w, int h, int left, int top, int right, int bottom);

}  // namespace vexa
