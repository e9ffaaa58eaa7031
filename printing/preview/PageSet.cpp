/*
 * Builds the page dialog: four margin spin boxes, a mirror check box, a page-number position list,
 * a first-number check box and a first-page-number field, all filled from the settings passed in
 * and read back by Values. A sketch widget reads the dialog's own fields and redraws whenever a
 * margin, the number position or the mirror box changes. When mirrored, it draws two facing pages,
 * with left and right swapped on the second. Run shows the dialog modally and copies Values into
 * the caller's settings only on OK. The margins' lower bounds come from the saved printer's
 * unprintable edges.
 */
#include "printing/preview/PageSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinterInfo>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "printing/preview/printer_choice.h"

namespace vexa {

// Scales millimetres of a 105 x 148 mm page to pixels and rounds each result. For the test's 98 x
// 136 px page with margins 20,5,5,5: x = round(20/105*98) = 19, y = round(5/148*136) = 5, width =
// round(98 - 25/105*98) = 75, height = round(136 - 10/148*136) = 127. Margins wider than the page
// give a width or height of 0, never a negative one.
QRect SketchTextRect(int w, int h, int left, int top, int right, int bottom) {
  const int x = int(std::lround(left / 105.0 * w));
  const int y = int(std::lround(top / 148.0 * h));
  const int tw = std::max(0, int(std::lround(w - (left + right) / 105.0 * w)));
  const int th = std::max(0, int(std::lround(h - (top + bottom) / 148.0 * h)));
  return QRect(x, y, tw, th);
}

namespace {

// The page (or two facing pages) with lines of text inside the margins.
class TSketch : public QWidget {
 public:
  explicit TSketch(TPageDialog& dialog) : dialog_(dialog) { setMinimumSize(150, 160); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(Qt::gray);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Field indices follow the order of margins_: 0 left, 1 right, 2 top, 3 bottom. DrawPage takes
    // them in the order left, top, right, bottom.
    const int l = dialog_.MarginField(0)->value(), r = dialog_.MarginField(1)->value();
    const int t = dialog_.MarginField(2)->value(), b = dialog_.MarginField(3)->value();
    if (!dialog_.MirrorBox()->isChecked()) {
      // One page of 98 x 136 px is centred in the widget. It matches the 105 x 148 proportions
      // used by SketchTextRect.
      DrawPage(p, QRect((width() - 98) / 2, (height() - 136) / 2, 98, 136), l, t, r, b);
    } else {
      const int half = width() / 2;
      // Two smaller pages, 64 x 88 px each, are each centred in their own half of the widget.
      DrawPage(p, QRect((half - 64) / 2, (height() - 88) / 2, 64, 88), l, t, r, b);
      // The facing page places its text from the other side.
      DrawPage(p, QRect(half + (half - 64) / 2, (height() - 88) / 2, 64, 88), r, t, l, b);
    }
  }

 private:
  static void DrawPage(QPainter& p, const QRect& page, int l, int t, int r, int b) {
    // A black copy shifted 2 px right and down, with the white page painted over it, leaves a
    // shadow along two edges.
    p.fillRect(page.translated(2, 2), Qt::black);
    p.fillRect(page, Qt::white);
    const QRect text = SketchTextRect(page.width(), page.height(), l, t, r, b).translated(page.topLeft());
    p.setPen(Qt::darkGray);
    int y = text.top(), n = 0;
    // Lines are 5 px apart, with a 10 px gap after every fourth line, down to the text rectangle's
    // bottom.
    while (y <= text.bottom()) {
      p.drawLine(text.left(), y, text.right(), y);
      y += (++n % 4 == 0) ? 10 : 5;
    }
  }
  // The sketch reads the fields through this reference on every paint, so the dialog must outlive
  // it.
  TPageDialog& dialog_;
};

// The unprintable edges of the user's printer in millimetres; 5 each
// without a printer.
void PrinterMinimums(int out[4]) {
  // The defaults stay in place when no printer is saved or the saved name no longer resolves to a
  // printer.
  std::fill(out, out + 4, 5);
  const QString name = SavedPrinterChoice().printerName;
  if (name.isEmpty()) return;
  const QPrinterInfo info = QPrinterInfo::printerInfo(name);
  if (info.isNull()) return;
  QPrinter printer(info, QPrinter::HighResolution);
  const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
  // The slots are written in the order left, right, top, bottom, so that minimum[i] matches
  // margins_[i] in the constructor.
  out[0] = int(std::lround(m.left()));
  out[1] = int(std::lround(m.right()));
  out[2] = int(std::lround(m.top()));
  out[3] = int(std::lround(m.bottom()));
}

}  // namespace

// base_ keeps the whole settings struct, so Values returns the fields this dialog does not show
// unchanged.
TPageDialog::TPageDialog(const TPageSettings& values, QWidget* parent) : QDialog(parent), base_(values) {
  setWindowTitle(QStringLiteral("Параметры страницы"));
  resize(389, 328);
  int minimum[4];
  PrinterMinimums(minimum);
  const int current[4] = {values.MarginLeftMM, values.MarginRightMM, values.MarginTopMM, values.MarginBottomMM};
  const char* names[4] = {"Слева:", "Справа:", "Сверху:", "Снизу:"};

  auto* marginsBox = new QGroupBox(QStringLiteral("Отступы (в мм)"));
  auto* form = new QFormLayout(marginsBox);
  for (int i = 0; i < 4; ++i) {
    margins_[i] = new QSpinBox;
    // The lower bound is the printer's edge, capped at 50 so the range never inverts. A stored
    // margin below it is raised to the minimum by QSpinBox; for example, 3 becomes 5.
    margins_[i]->setRange(std::min(minimum[i], 50), 50);
    margins_[i]->setValue(current[i]);
    labels_[i] = new QLabel(QString::fromUtf8(names[i]));
    form->addRow(labels_[i], margins_[i]);
  }
  mirror_ = new QCheckBox(QStringLiteral("Зеркальные отступы"));
  mirror_->setChecked(values.MirrowMargins);
  form->addRow(mirror_);

  auto* numbersBox = new QGroupBox(QStringLiteral("Номера страниц"));
  auto* nl = new QVBoxLayout(numbersBox);
  numbers_ = new QComboBox;
  for (const char* n : {"Не показывать", "Вверху слева", "Вверху по центру", "Вверху справа", "Внизу слева",
                        "Внизу по центру", "Внизу справа"})
    numbers_->addItem(QString::fromUtf8(n));
  // The items follow the TPageNumbers values up to pnBottomRight. Any larger stored value shows
  // the first item instead.
  numbers_->setCurrentIndex(values.PageNumbers <= pnBottomRight ? values.PageNumbers : 0);
  onFirst_ = new QCheckBox(QStringLiteral("Печатать на первой стр."));
  onFirst_->setChecked(values.NumberOnFirstPage);
  // Free text; Values parses it and falls back to 1.
  firstPage_ = new QLineEdit(QString::number(values.FirstPageNumber));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Начать с номера")));
  row->addWidget(firstPage_);
  nl->addWidget(numbers_);
  nl->addWidget(onFirst_);
  nl->addLayout(row);

  sketch_ = new TSketch(*this);
  auto* left = new QVBoxLayout;
  left->addWidget(marginsBox);
  left->addWidget(numbersBox);
  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addWidget(sketch_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(buttons);

  // qOverload<> selects the update() overload that takes no arguments, so each change schedules a
  // repaint of the sketch.
  for (QSpinBox* m : margins_) connect(m, &QSpinBox::valueChanged, sketch_, qOverload<>(&QWidget::update));
  connect(numbers_, &QComboBox::currentIndexChanged, sketch_, qOverload<>(&QWidget::update));
  connect(mirror_, &QCheckBox::toggled, this, [this] {
    UpdateLabels();
    sketch_->update();
  });
  // Sets the labels once, to match the mirror state the dialog starts with.
  UpdateLabels();
}

// Only the left and right labels change with mirroring; the top and bottom labels keep their
// words.
void TPageDialog::UpdateLabels() {
  const bool m = mirror_->isChecked();
  labels_[0]->setText(m ? QStringLiteral("Снаружи:") : QStringLiteral("Слева:"));
  labels_[1]->setText(m ? QStringLiteral("Изнутри:") : QStringLiteral("Справа:"));
}

TPageSettings TPageDialog::Values() const {
  TPageSettings v = base_;
  v.MarginLeftMM = margins_[0]->value();
  v.MarginRightMM = margins_[1]->value();
  v.MarginTopMM = margins_[2]->value();
  v.MarginBottomMM = margins_[3]->value();
  v.MirrowMargins = mirror_->isChecked();
  // The combo box index is cast straight to the enum, so the item order must match TPageNumbers.
  v.PageNumbers = static_cast<TPageNumbers>(numbers_->currentIndex());
  v.NumberOnFirstPage = onFirst_->isChecked();
  const std::string text = firstPage_->text().trimmed().toStdString();
  int n = 0;
  // The whole trimmed text must parse as a number of 1 or more. " 12 " gives 12, while "abc", "0",
  // "-3", "12x" and an empty field all give 1.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  v.FirstPageNumber = (ec == std::errc() && end == text.data() + text.size() && n >= 1) ? n : 1;
  return v;
}

// The dialog is built without a parent. The caller's settings are untouched when it is cancelled.
bool TPageDialog::Run(TPageSettings& values) {
  TPageDialog dialog(values);
  if (dialog.exec() != QDialog::Accepted) return false;
  values = dialog.Values();
  return true;
}

}  // namespace vexa
