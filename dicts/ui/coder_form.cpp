/*
 * Builds and runs the code-editing dialog for a coder: one frame per block that has parameters,
 * each with a strip of position boxes and a drop-down per parameter. Prepare rebuilds the widgets
 * only when the coder or its serial changes, and always refreshes them from the coder's state. A
 * choice in a drop-down goes to the coder and refreshes everything again. A single dialog is kept
 * in a guarded pointer and registered as the coder dialog, and it installs the list chooser for
 * plain dictionaries until it is destroyed.
 */
#include "dicts/ui/coder_form.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "dicts/plainDict.h"
#include "dicts/ui/dict_form.h"

namespace vexa {

// The active options of a parameter, read from the model as the view asks
// for them: a parameter with thousands of options costs nothing until its
// list is opened.
class TOptionsModel : public QAbstractListModel {
 public:
  TOptionsModel(TParam* param, QObject* parent) : QAbstractListModel(parent), param_(param) {}
  int rowCount(const QModelIndex& parent) const override {
    // A list model has no children, so only the invalid root index reports rows.
    return parent.isValid() ? 0 : static_cast<int>(param_->activeOptions.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // The row is checked against the current count of active options before it is used as an
    // index.
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= rowCount({})) return {};
    return QString::fromStdString(param_->activeOptions[static_cast<size_t>(index.row())]->Caption());
  }
  // An empty reset pair tells views that the active options changed wholesale, so they reread
  // counts and texts as needed.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  TParam* param_;
};

namespace {

const QColor kOddBack(0xF0, 0xF0, 0xF0);
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kRed(0xFF, 0x00, 0x00);
constexpr int kWrapFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter;

// Items of the drop-down: word-wrapped in the list's width less 20 pixels,
// 4 pixels taller than their text, odd ones shaded, a silver line above and
// below each.
class TVrkItemDelegate : public QStyledItemDelegate {
 public:
  explicit TVrkItemDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // A very tall box (1 << 20) lets the wrapped text take its full height, so only the width
    // limits it.
    const QRect r = option.fontMetrics.boundingRect(QRect(0, 0, TextWidth(), 1 << 20), kWrapFlags,
                                                    index.data().toString());
    // Example: a viewport 300 pixels wide gives a text width of 280 and an item 300 wide; two
    // wrapped lines of 15 pixels give a height of 34.
    return QSize(TextWidth() + 20, r.height() + 4);
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const QRect r = option.rect;
    const QPalette& pal = option.palette;
    // Hover is painted like selection, so the item under the mouse is highlighted too.
    const bool selected = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    painter->fillRect(r, selected ? pal.color(QPalette::Highlight) : index.row() % 2 ? kOddBack : pal.color(QPalette::Base));
    painter->setPen(kSilver);
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(r.adjusted(4, 2, -4, -2), kWrapFlags, index.data().toString());
    painter->restore();
  }

 private:
  // The width has a floor of 40, so a narrow viewport, or one not yet laid out, still gives a
  // usable wrap width.
  int TextWidth() const { return std::max(40, view_->viewport()->width() - 20); }
  QAbstractItemView* view_;
};

// The QPointer becomes null when the dialog is deleted, which lets CreateCodeEditorDialog make a
// new one.
QPointer<TCoderForm> gForm;

}  // namespace

// ---- drop-down

TVrkComboBox::TVrkComboBox(TParam* param, QWidget* parent)
    : QComboBox(parent), param_(param), model_(new TOptionsModel(param, this)) {
  setModel(model_);
  setItemDelegate(new TVrkItemDelegate(view()));
  setMaxVisibleItems(10);
  // Sizing to the contents would measure every option.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(12);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAutoFillBackground(true);
}

void TVrkComboBox::Refresh() {
  // Blocking signals keeps the reset and setCurrentIndex from emitting index-change signals.
  const QSignalBlocker block(this);
  model_->Reset();
  // An index of -1 clears the selection, and SetRed then turns the box red.
  setCurrentIndex(param_->index);
  SetRed(param_->index < 0);
}

void TVrkComboBox::SetRed(bool red) {
  red_ = red;
  QPalette pal = palette();
  const QColor back = red ? kRed : QColor(Qt::white);
  pal.setColor(QPalette::Button, back);
  pal.setColor(QPalette::Base, back);
  pal.setColor(QPalette::Window, back);
  setPalette(pal);
}

void TVrkComboBox::showPopup() {
  // Opening the list clears the red, so the options are read on a normal background; Refresh sets
  // the red again if nothing valid is chosen.
  SetRed(false);
  QComboBox::showPopup();
}

// ---- position strip

TOnePos::TOnePos(int ordinal, int width, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  chars_ = new QLabel(this);
  QFont mono(QStringLiteral("Courier"));
  mono.setStyleHint(QFont::TypeWriter);
  mono.setPointSize(13);
  chars_->setFont(mono);
  chars_->setAlignment(Qt::AlignCenter);
  chars_->setAutoFillBackground(true);
  chars_->setFrameShape(QFrame::Box);
  // The width is the 'W' advance of the monospaced font times the position's character count (at
  // least 1), plus 8. For example, an advance of 10 and a width of 3 give 38.
  chars_->setFixedWidth(QFontMetrics(mono).horizontalAdvance(QLatin1Char('W')) * std::max(1, width) + 8);
  auto* number = new QLabel(QString::number(ordinal), this);
  QFont small = number->font();
  small.setPointSize(6);
  number->setFont(small);
  number->setAlignment(Qt::AlignCenter);
  layout->addWidget(chars_);
  layout->addWidget(number);
}

void TOnePos::Show(const TPosBox& box) {
  chars_->setText(QString::fromStdString(box.text));
  QPalette pal = chars_->palette();
  pal.setColor(QPalette::Window, box.valid ? QColor(Qt::white) : kRed);
  chars_->setPalette(pal);
}

// ---- the dialog

TCoderForm::TCoderForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Редактирование кода"));
  setObjectName(QStringLiteral("CoderForm"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  content_->setPalette(pal);
  content_->setAutoFillBackground(true);
  blocksLayout_ = new QVBoxLayout(content_);
  blocksLayout_->setContentsMargins(4, 4, 4, 4);
  blocksLayout_->setSpacing(4);
  // The trailing stretch keeps the blocks packed at the top, and Build inserts each frame before
  // it.
  blocksLayout_->addStretch(1);
  scroll_->setWidget(content_);
  layout->addWidget(scroll_, 1);

  auto* bar = new QWidget(this);
  QPalette barPal = bar->palette();
  barPal.setColor(QPalette::Window, barPal.color(QPalette::ToolTipBase));
  bar->setPalette(barPal);
  bar->setAutoFillBackground(true);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(6, 6, 6, 6);
  barLayout->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), bar);
  ok->setObjectName(QStringLiteral("OK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), bar);
  cancel->setObjectName(QStringLiteral("Cancel"));
  barLayout->addWidget(ok);
  barLayout->addWidget(cancel);
  layout->addWidget(bar);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(520, 560);
}

TCoderForm::~TCoderForm() {
  // The registration is cleared only if it still points at this dialog, so another registered
  // dialog is left alone.
  if (CoderDialog() == this) SetCoderDialog(nullptr);
}

void TCoderForm::Build() {
  for (BlockView& v : views_) {
    // The block's widgets are the children of its frame (the param area's
    // parent); deleting the frame takes them all.
    delete v.paramArea->parentWidget();
  }
  views_.clear();
  for (const auto& block : coder_->blocks) {
    if (block->params.empty()) continue;  // a block of fixed values only has nothing to show
    BlockView v;
    v.block = block.get();
    auto* frame = new QWidget(content_);
    auto* fl = new QVBoxLayout(frame);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(2);

    auto* caption = new QLabel(QString::fromStdString(block->caption), frame);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setFixedHeight(20);
    caption->setContentsMargins(4, 0, 4, 0);
    QPalette cp = caption->palette();
    cp.setColor(QPalette::Window, cp.color(QPalette::ToolTipBase));
    caption->setPalette(cp);
    caption->setAutoFillBackground(true);
    fl->addWidget(caption);

    auto* strip = new QWidget(frame);
    auto* sl = new QHBoxLayout(strip);
    sl->setContentsMargins(0, 2, 0, 2);
    sl->setSpacing(4);
    sl->addStretch(1);
    int ordinal = 0;
    for (const TPosBox& box : block->boxes) {
      // Positions in the strip are numbered from 1.
      auto* one = new TOnePos(++ordinal, box.width, strip);
      sl->addWidget(one);
      v.boxes.push_back(one);
    }
    sl->addStretch(1);
    fl->addWidget(strip);

    v.paramArea = new QWidget(frame);
    auto* al = new QVBoxLayout(v.paramArea);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(2);
    for (const auto& param : block->params) {
      auto* panel = new QFrame(v.paramArea);
      panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
      QPalette pp = panel->palette();
      pp.setColor(QPalette::Window, Qt::white);
      panel->setPalette(pp);
      panel->setAutoFillBackground(true);
      auto* pl = new QVBoxLayout(panel);
      pl->setContentsMargins(4, 4, 4, 4);
      auto* label = new QLabel(QString::fromStdString(param->caption), panel);
      label->setWordWrap(true);
      label->setContentsMargins(0, 0, 32, 0);  // with the panel's own margins: 36 pixels narrower
      auto* combo = new TVrkComboBox(param.get(), panel);
      combo->setObjectName(QString::fromStdString("param:" + param->caption));
      // activated fires only on a user's choice, not on Refresh's setCurrentIndex, so each choice
      // reaches the coder exactly once.
      connect(combo, &QComboBox::activated, this, [this, combo](int index) { Chosen(combo, index); });
      pl->addWidget(label);
      pl->addWidget(combo);
      al->addWidget(panel);
      v.panels.push_back(panel);
      v.combos.push_back(combo);
    }
    fl->addWidget(v.paramArea);
    // count() - 1 is the stretch's slot, so the frames keep their order above it.
    blocksLayout_->insertWidget(blocksLayout_->count() - 1, frame);
    views_.push_back(std::move(v));
  }
  // Prepare compares this serial with the coder's to tell when the blocks must be rebuilt.
  builtFor_ = coder_->Serial();
}

void TCoderForm::Refresh() {
  QScrollBar* bar = scroll_->verticalScrollBar();
  // The scroll position is saved and restored, since panels appearing or disappearing can shift
  // it.
  const int at = bar->value();
  // Updates are off while many widgets change, so the content repaints only once.
  content_->setUpdatesEnabled(false);
  for (BlockView& v : views_) {
    for (TVrkComboBox* combo : v.combos) combo->Refresh();
    const auto& boxes = v.block->boxes;
    // Only as many boxes are updated as both lists hold.
    for (size_t i = 0; i < v.boxes.size() && i < boxes.size(); ++i) v.boxes[i]->Show(boxes[i]);
    const auto& visible = v.block->visibleParams;
    for (size_t i = 0; i < v.panels.size(); ++i) {
      const TParam* p = v.combos[i]->Param();
      // A panel is shown only if its parameter is among the block's visible parameters; for
      // example, visible {p1} hides p2's panel.
      v.panels[i]->setVisible(std::find(visible.begin(), visible.end(), p) != visible.end());
    }
    v.paramArea->setVisible(v.block->shownActive);
  }
  content_->setUpdatesEnabled(true);
  bar->setValue(at);
}

void TCoderForm::Prepare(TCoder& coder) {
  // With the same coder and an unchanged serial, the widgets are kept and only refreshed.
  if (coder_ != &coder || builtFor_ != coder.Serial()) {
    coder_ = &coder;
    Build();
  }
  Refresh();
}

void TCoderForm::Chosen(TVrkComboBox* combo, int index) {
  if (!coder_) return;
  // The coder applies the choice, and Refresh then shows its effect on the boxes, the visibility
  // and the other parameters.
  coder_->ChooseOption(*combo->Param(), index);
  Refresh();
}

bool TCoderForm::Edit(TCoder& coder) {
  Prepare(coder);
  // The dialog is centred on the primary screen's available area each time it opens; without a
  // screen it keeps its position.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  // Opening always starts at the top of the blocks, unlike Refresh, which keeps the scroll
  // position.
  scroll_->verticalScrollBar()->setValue(0);
  // The dialog is modal, and the result is true only when OK accepts it.
  return exec() == QDialog::Accepted;
}

TVrkComboBox* TCoderForm::ComboOf(const std::string& caption) const {
  for (const BlockView& v : views_)
    for (TVrkComboBox* combo : v.combos)
      if (combo->Param()->caption == caption) return combo;
  return nullptr;
}

std::vector<TOnePos*> TCoderForm::BoxesOf(size_t block) const {
  // A block index counts only blocks with parameters, since only those have views; an index out of
  // range gives an empty list.
  return block < views_.size() ? views_[block].boxes : std::vector<TOnePos*>{};
}

void CreateCodeEditorDialog() {
  // A second call while the dialog still exists does nothing.
  if (gForm) return;
  gForm = new TCoderForm;
  SetCoderDialog(gForm);
  SetListChooser([](const std::vector<std::string>& items, const std::string& currentKey) {
    // The list dialog is parented to whichever window is active when the list opens.
    return ShowDictForm(QApplication::activeWindow(), items, currentKey);
  });
  // The dialog is destroyed before the application quits, which clears both hooks.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { DestroyCodeEditorDialog(); });
}

void DestroyCodeEditorDialog() {
  // Deleting through the QPointer's data does nothing when the dialog is already gone.
  delete gForm.data();
  SetCoderDialog(nullptr);
  SetListChooser(nullptr);
}

TCoderForm* CodeEditorDialog() { return gForm; }

}  // namespace vexa
