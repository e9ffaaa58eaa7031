/*
 * Runs the print preview window, a single instance kept in gPreview, which lists the page files an
 * engine writes into its pages folder. A one-second timer calls Tick, which syncs the list with
 * the folder, loads the current page as a picture, and shows the preparation status and progress
 * while the busy marker file exists. ApplyZoom sizes the page view from the loaded page, or from
 * A4 when none is loaded, and the chosen zoom. Printing paints the selected page files onto a
 * fresh QPrinter built from the saved printer choice. TPreviewWindows hands the engine the preview
 * and the page dialog, and shows them only when a QApplication runs.
 */
#include "printing/preview/preview_unit.h"

#include <sys/stat.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPrintDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

#include "base/fs_util.h"
#include "base/ui_services.h"
#include "printing/preview/PageSet.h"
#include "printing/preview/printer_choice.h"
#include "printing/pages/fastprinting.h"
#include "printing/pages/page_files.h"
#include "printing/pages/page_geometry.h"
#include "printing/pages/pdf_pages.h"

namespace vexa {

namespace {
// Set by ShowPreview and cleared by the destructor, so Instance is null once the window is gone.
TPreviewForm* gPreview = nullptr;
// The index into this list is the zoom value shared by the combo box, the View menu actions and
// SetZoom.
const char* const kZoomNames[] = {"Целиком", "По ширине", "50%", "100%", "200%", "300%", "400%", "500%"};
const QString kPreparing = QStringLiteral("Идет подготовка");
// Tick leaves the status alone while it reads this, so a print in progress keeps its text.
const QString kPrinting = QStringLiteral("Печать..");

enum class TPreviewIcon { Print, Printer, Page };

// The buttons' icons: the desktop theme's where it has them, else small
// drawings of our own, so that a button never shows its word alone.
QIcon PreviewIcon(TPreviewIcon kind) {
  const char* const themes[] = {"document-print", "printer", "document-page-setup"};
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(themes[static_cast<int>(kind)]));
  if (!icon.isNull()) return icon;
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 2));
  if (kind == TPreviewIcon::Page) {
    // A sheet with a dog-ear and its margins dashed.
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({{7, 3}, {20, 3}, {26, 9}, {26, 29}, {7, 29}}));
    p.setPen(QPen(QColor(40, 90, 200), 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(11, 8, 11, 17));
    return QIcon(pixmap);
  }
  // A printer: the sheet going in, the body, the sheet coming out.
  p.setBrush(Qt::white);
  p.drawRect(QRectF(9, 3, 14, 9));
  // The body is blue for the print button and gray for the printer button, so the two icons
  // differ.
  p.setBrush(kind == TPreviewIcon::Print ? QColor(70, 110, 190) : QColor(150, 150, 150));
  p.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(9, 19, 14, 10));
  if (kind == TPreviewIcon::Printer) {
    // A list mark: the printer is chosen among several.
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    for (int y : {22, 25})
      p.drawLine(QPointF(12, y), QPointF(20, y));
  }
  return QIcon(pixmap);
}
}  // namespace

// The page: a white sheet with a black border and the page drawn to its size.
class TPageView : public QWidget {
 public:
  explicit TPageView(TPreviewForm& form) : form_(form) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // An empty white sheet is shown until a page has loaded.
    if (!form_.loaded_) return;
    const QRect r = form_.page_.boundingRect();
    if (r.width() <= 0 || r.height() <= 0) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Stretches the page's bounding rect onto the view's current size, so the picture fills the
    // view at every zoom.
    p.scale(double(width()) / r.width(), double(height()) / r.height());
    DrawPagePicture(p, form_.page_);
  }

 private:
  TPreviewForm& form_;
};

// Status panel 1: a blue bar over the progress share of its width.
class TProgressPanel : public QWidget {
 public:
  explicit TProgressPanel(TPreviewForm& form) : form_(form) { setFixedWidth(300); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // progress_ runs from 0 to 100 as a share of the width; for example, 50 on the 300 px panel
    // fills 150 px.
    p.fillRect(QRect(0, 2, form_.progress_ * width() / 100, height() - 4), Qt::blue);
  }

 private:
  TPreviewForm& form_;
};

TPreviewForm* TPreviewForm::Instance() { return gPreview; }

// Creates the window only on the first call. Later calls reuse it, bind it to the given engine and
// show it again.
TPreviewForm* TPreviewForm::ShowPreview(TFastPrinting& engine) {
  if (!gPreview) gPreview = new TPreviewForm(engine);
  gPreview->engine_ = &engine;
  // Remembered so that the destructor hands activation back to this window.
  gPreview->previousActive_ = QApplication::activeWindow();
  gPreview->showMaximized();
  gPreview->raise();
  gPreview->activateWindow();
  // The next Tick raises the window again, after the other show and activation events have run.
  gPreview->bringToFront_ = true;
  return gPreview;
}

// The destructor clears gPreview, so a second call deletes nothing.
void TPreviewForm::ClosePreview() { delete gPreview; }

TPreviewForm::TPreviewForm(TFastPrinting& engine) : engine_(&engine), folder_(engine.PagesFolder()) {
  setWindowTitle(QStringLiteral("Печать отчета"));
  // Closing deletes the window, so Instance returns null after a close.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* left = new QWidget;
  // Wide enough for the buttons' words beside their icons.
  left->setFixedWidth(132);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(2, 2, 2, 2);
  zoomBox_ = new QComboBox;
  for (const char* z : kZoomNames) zoomBox_->addItem(QString::fromUtf8(z));
  leftLayout->addWidget(zoomBox_);
  list_ = new QListWidget;
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Names such as 0001 are zero-padded, so alphabetic sorting keeps page order as pages arrive.
  list_->setSortingEnabled(true);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  leftLayout->addWidget(list_, 1);
  printerMenu_ = new QMenu(QStringLiteral("Принтер"), this);
  // The menu is rebuilt each time it opens, so it lists the printers installed at that moment.
  connect(printerMenu_, &QMenu::aboutToShow, this, &TPreviewForm::FillPrinterMenu);
  auto button = [&](const char* name, const QString& text, const QString& hint, TPreviewIcon icon,
                    std::function<void()> action) {
    auto* b = new QToolButton;
    // The object name is how Button() finds the button later.
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setIcon(PreviewIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Expanding lets each button take the fixed-width column's full width, so its word shows
    // beside the icon.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(b, &QToolButton::clicked, this, std::move(action));
    leftLayout->addWidget(b);
    return b;
  };
  button("PrintButton", QStringLiteral("Печать"), QStringLiteral("Печать (Ctrl+P)"), TPreviewIcon::Print,
         [this] { PrintSelected(); });
  QToolButton* printer = button("PrinterButton", QStringLiteral("Принтер"), QStringLiteral("Настройки принтера"),
                                TPreviewIcon::Printer, [this] { PrinterSetup(); });
  // The arrow lists the machine's printers; the button opens the dialog.
  printer->setMenu(printerMenu_);
  printer->setPopupMode(QToolButton::MenuButtonPopup);
  button("PageButton", QStringLiteral("Страница"), QStringLiteral("Настройки страницы"), TPreviewIcon::Page,
         [this] { PageSetup(); });

  scroll_ = new QScrollArea;
  scroll_->setBackgroundRole(QPalette::Dark);
  pageView_ = new TPageView(*this);
  scroll_->setWidget(pageView_);
  // Not resizable, because ApplyZoom sets the page view's size itself and the scroll area only
  // adds scroll bars.
  scroll_->setWidgetResizable(false);
  scroll_->setAlignment(Qt::AlignCenter);

  auto* central = new QWidget;
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(left);
  layout->addWidget(scroll_, 1);
  setCentralWidget(central);

  status_ = new QLabel;
  status_->setFixedWidth(200);
  statusBar()->addWidget(status_);
  progressBar_ = new TProgressPanel(*this);
  statusBar()->addWidget(progressBar_);
  printerLabel_ = new QLabel;
  statusBar()->addWidget(printerLabel_, 1);
  SetPrinter(SavedPrinterChoice());

  // Runs before the zoom signal is connected, so filling the combo box above never triggers
  // ApplyZoom.
  BuildMenus();
  connect(zoomBox_, &QComboBox::currentIndexChanged, this, [this](int) { ApplyZoom(); });
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { LoadCurrent(); });
  // A null current item comes from Tick clearing the row it deletes, and loads nothing.
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item, QListWidgetItem*) {
    if (item) LoadCurrent();
  });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    menu.addAction(QStringLiteral("Выбрать все"), [this] { SelectAll(true); });
    menu.addAction(QStringLiteral("Выбрать четные"), [this] { SelectEven(true); });
    menu.addAction(QStringLiteral("Выбрать нечетные"), [this] { SelectOdd(true); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Отменить все"), [this] { SelectAll(false); });
    menu.addAction(QStringLiteral("Отменить четные"), [this] { SelectEven(false); });
    menu.addAction(QStringLiteral("Отменить нечетные"), [this] { SelectOdd(false); });
    menu.exec(list_->viewport()->mapToGlobal(at));
  });

  // The list starts with what the folder holds.
  for (int n : ListPages(folder_)) list_->addItem(QString::fromStdString(PageFileName(n)).chopped(4));
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &TPreviewForm::Tick);
  timer_->start();
}

TPreviewForm::~TPreviewForm() {
  // Makes a Tick still on the stack do nothing. gPreview is cleared only when it points to this
  // window.
  destroying_ = true;
  if (gPreview == this) gPreview = nullptr;
  if (previousActive_) previousActive_->activateWindow();
}

void TPreviewForm::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
  file->addAction(QStringLiteral("Параметры страницы"), this, &TPreviewForm::PageSetup);
  file->addAction(QStringLiteral("Настройки принтера"), this, &TPreviewForm::PrinterSetup);
  file->addMenu(printerMenu_);
  file->addSeparator();
  file->addAction(QStringLiteral("Печатать выделенные"), QKeySequence(Qt::CTRL | Qt::Key_P), this,
                  [this] { PrintSelected(); });
  file->addSeparator();
  file->addAction(QStringLiteral("Закрыть"), this, &QWidget::close);

  QMenu* view = menuBar()->addMenu(QStringLiteral("Вид"));
  zoomActions_ = new QActionGroup(this);
  // Eight actions carry the same indices as kZoomNames. The separator splits "whole" and "by
  // width" from the percentages.
  for (int i = 0; i < 8; ++i) {
    if (i == 2) view->addSeparator();
    QAction* a = view->addAction(QString::fromUtf8(kZoomNames[i]));
    a->setCheckable(true);
    a->setData(i);
    zoomActions_->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] { SetZoom(i); });
  }
  // The first action starts checked, matching the combo box's initial index 0.
  zoomActions_->actions().front()->setChecked(true);

  QMenu* edit = menuBar()->addMenu(QStringLiteral("Правка"));
  edit->addAction(QStringLiteral("Выделить все страницы"), [this] { SelectAll(true); });
  edit->addAction(QStringLiteral("Полностью снять выделение"), [this] { SelectAll(false); });
  edit->addSeparator();
  edit->addAction(QStringLiteral("Выделить четные страницы"), [this] { SelectEven(true); });
  edit->addAction(QStringLiteral("Снять выделение четных"), [this] { SelectEven(false); });
  edit->addSeparator();
  edit->addAction(QStringLiteral("Выделить нечетные страницы"), [this] { SelectOdd(true); });
  edit->addAction(QStringLiteral("Снять выделение нечетных"), [this] { SelectOdd(false); });
}

std::string TPreviewForm::PageFile(const QString& name) const {
  return folder_ + "/" + name.toStdString() + kPageExtension;
}

QStringList TPreviewForm::PageNames() const {
  QStringList names;
  for (int i = 0; i < list_->count(); ++i) names << list_->item(i)->text();
  return names;
}

QStringList TPreviewForm::SelectedNames() const {
  QStringList names;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) names << list_->item(i)->text();
  return names;
}

void TPreviewForm::SelectAll(bool on) {
  for (int i = 0; i < list_->count(); ++i) list_->item(i)->setSelected(on);
}
// Even by position, rows 1, 3, 5 and on, not by the number in the name. After a restart at page 3,
// row 1 is 0004.
void TPreviewForm::SelectEven(bool on) {
  for (int i = 1; i < list_->count(); i += 2) list_->item(i)->setSelected(on);
}
void TPreviewForm::SelectOdd(bool on) {
  for (int i = 0; i < list_->count(); i += 2) list_->item(i)->setSelected(on);
}

QString TPreviewForm::StatusText() const { return status_->text(); }

// repaint rather than update, so the bar redraws inside PrintSelected's loop, which gives the
// event loop no turn.
void TPreviewForm::SetProgress(int percent) {
  progress_ = std::clamp(percent, 0, 100);
  progressBar_->repaint();
}

// The timer stops while Tick works and restarts at the end, so the next tick comes a full second
// after this one ends.
void TPreviewForm::Tick() {
  if (destroying_) return;
  timer_->stop();
  if (windowFlags() & Qt::WindowStaysOnTopHint) setWindowFlag(Qt::WindowStaysOnTopHint, false);
  if (bringToFront_) {
    raise();
    activateWindow();
    bringToFront_ = false;
  }
  // Pages gone from the folder (a new pass emptied it) leave the list.
  for (int i = list_->count() - 1; i >= 0; --i) {
    if (!FileExists(PageFile(list_->item(i)->text()))) {
      // The current row is cleared without touching the selection before its item is deleted, and
      // the change handler ignores the null item.
      if (list_->currentRow() == i) list_->setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
      delete list_->takeItem(i);
    }
  }
  std::set<QString> have;
  for (int i = 0; i < list_->count(); ++i) have.insert(list_->item(i)->text());
  bool reload = false;
  const QString current = list_->currentItem() ? list_->currentItem()->text() : QString();
  const auto now = std::chrono::system_clock::now();
  for (int n : ListPages(folder_)) {
    const QString name = QString::fromStdString(PageFileName(n)).chopped(4);
    if (!have.count(name)) {
      list_->addItem(name);
      // Only an empty status becomes "preparing", so the printing status is not overwritten.
      if (status_->text().isEmpty()) status_->setText(kPreparing);
      // Progress wraps every 100 pages; for example, page 150 shows 50%.
      SetProgress(n % 100);
    }
    if (name == current) {
      // A page rewritten within the last second (a continued page) is
      // shown again.
      struct stat st {};
      // st_mtim is the modification time with nanoseconds, compared with the time taken before the
      // loop.
      if (::stat(PageFile(name).c_str(), &st) == 0) {
        const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) +
                              std::chrono::nanoseconds(st.st_mtim.tv_nsec);
        if (now - modified < std::chrono::seconds(1)) reload = true;
      }
    }
  }
  // Runs when the current page was just rewritten or nothing is loaded yet. Either way the first
  // row becomes current, gets selected and is loaded.
  if (list_->count() > 0 && (reload || !loaded_)) {
    QListWidgetItem* first = list_->item(0);
    list_->setCurrentItem(first);
    first->setSelected(true);
    LoadCurrent();
  }
  // Preparation has ended once the marker file is gone, unless a print is running.
  if (!FileExists(folder_ + "/" + kBusyMarker) && status_->text() != kPrinting) {
    status_->clear();
    SetProgress(0);
  }
  // A close during this Tick sets destroying_, and the timer then stays stopped.
  if (!destroying_) timer_->start();
}

// The flag and the picture are reset first, so a failed load leaves an empty sheet rather than the
// previous page.
void TPreviewForm::LoadCurrent() {
  loaded_ = false;
  page_ = QPicture();
  if (QListWidgetItem* item = list_->currentItem()) loaded_ = LoadPagePicture(PageFile(item->text()), page_);
  ApplyZoom();
}

int TPreviewForm::CurrentZoom() const { return zoomBox_->currentIndex(); }

void TPreviewForm::SetZoom(int zoom) {
  zoomBox_->setCurrentIndex(std::clamp(zoom, 0, 7));
  ApplyZoom();
}

QSize TPreviewForm::PageViewSize() const { return pageView_->size(); }

// Without a page, the view uses A4 (210 x 297 mm) converted to screen pixels, mm x 10 x dpi / 254,
// about 794 x 1123 at 96 dpi. A loaded page's bounding rect is in kPrintDpi units and is converted
// to screen dpi instead.
void TPreviewForm::ApplyZoom() {
  // 100% is the page at its real size on this screen.
  QSize full(MulDiv(210, 10 * logicalDpiX(), 254), MulDiv(297, 10 * logicalDpiY(), 254));
  if (loaded_ && page_.boundingRect().width() > 0) {
    const QRect r = page_.boundingRect();
    full = QSize(MulDiv(r.width(), logicalDpiX(), kPrintDpi), MulDiv(r.height(), logicalDpiY(), kPrintDpi));
  }
  const QSize client = scroll_->viewport()->size();
  QSize size = full;
  switch (CurrentZoom()) {
    case zWhole:
      // Whichever side fits worse sets the size, with 10 px to spare. For an 800 x 600 viewport
      // and a 794 x 1123 page, 800/794 >= 600/1123, so the height becomes 590 and the width about
      // 417.
      if (double(client.width()) / full.width() >= double(client.height()) / full.height())
        size = QSize(MulDiv(client.height() - 10, full.width(), full.height()), client.height() - 10);
      else
        size = QSize(client.width() - 10, MulDiv(client.width() - 10, full.height(), full.width()));
      break;
    case zWidth:
      size = QSize(client.width() - 10, MulDiv(client.width() - 10, full.height(), full.width()));
      break;
    case z50:
      size = full / 2;
      break;
    default:
      // The factor is the number of steps above z100 plus one, so z100 gives 1x and z200 gives 2x.
      size = full * (CurrentZoom() - z100 + 1);
      break;
  }
  // A viewport smaller than the 10 px margin would give a zero or negative size, so the view is
  // kept at least 1 x 1.
  pageView_->resize(size.expandedTo(QSize(1, 1)));
  // zoomActions_ is null until BuildMenus has run. Otherwise this keeps the View menu's check on
  // the same zoom as the combo box.
  if (zoomActions_) zoomActions_->actions().at(CurrentZoom())->setChecked(true);
  pageView_->update();
  bringToFront_ = true;
}

void TPreviewForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  ApplyZoom();
}

// Only the timer stops; WA_DeleteOnClose then deletes the window, while the engine keeps writing
// pages.
void TPreviewForm::closeEvent(QCloseEvent* event) {
  // Preparation goes on; a later show lists the folder again.
  destroying_ = true;
  timer_->stop();
  event->accept();
}

// Takes a printer for tests; with none, it builds one from the saved choice. Returns the number of
// pages PaintPages reports as printed.
int TPreviewForm::PrintSelected(QPrinter* printer) {
  std::vector<int> pages;
  for (const QString& name : SelectedNames())
    if (auto n = PageNumberOfFile(name.toStdString() + kPageExtension)) pages.push_back(*n);
  if (pages.empty()) return 0;
  if (pages.size() > 1) {
    MessageBoxRequest ask;
    ask.text = "Вы собираетесь распечатать " + std::to_string(pages.size()) + " стр. Продолжить?";
    ask.caption = "Подтвердите операцию";
    ask.buttons = MsgButtons::OkCancel;
    ask.icon = MsgIcon::Question;
    // Any answer but OK prints nothing and returns 0.
    if (Ui().MessageBox(ask) != MsgResult::Ok) return 0;
  }
  // Each print on a printer of its own: nothing a failed print leaves in a
  // printer reaches the next one.
  std::unique_ptr<QPrinter> fresh;
  if (!printer) {
    fresh = MakePrinter(printer_);
    fresh->setDocName(windowTitle());  // the job's title in the print queue
    printer = fresh.get();
  }
  QPrinter& target = *printer;
  status_->setText(kPrinting);
  // Every sheet is portrait; the test shows landscape pages turned onto it by PaintPages.
  target.setPageOrientation(QPageLayout::Portrait);
  QPainter painter;
  int printed = 0;
  if (painter.begin(&target)) {
    for (size_t i = 0; i < pages.size(); ++i) {
      // newPage comes only between pages, so the first page does not follow a blank sheet.
      if (i > 0) target.newPage();
      // Progress before each page; for three pages it shows 0, 33 and 66.
      SetProgress(int(i * 100 / pages.size()));
      printed += PaintPages(target, painter, folder_, {pages[i]}, true);
    }
    painter.end();
  } else {
    // No printer (none installed, or the queue refused the job): say so
    // instead of printing nothing without a word.
    MessageBoxRequest fail;
    fail.text = "Не удалось начать печать: принтер недоступен";
    fail.caption = "Печать отчета";
    fail.icon = MsgIcon::Error;
    Ui().MessageBox(fail);
  }
  // Progress and status are reset whether printing started or not.
  SetProgress(0);
  status_->clear();
  return printed;
}

// The dialog edits a printer built from the current choice. The choice is updated and saved only
// when the dialog is accepted.
void TPreviewForm::PrinterSetup() {
  const std::unique_ptr<QPrinter> printer = MakePrinter(printer_);
  QPrintDialog dialog(printer.get(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  SetPrinter(ChoiceOfPrinter(*printer));
  SavePrinterChoice(printer_);
}

void TPreviewForm::ChoosePrinter(const QString& name) {
  // Only the name, copies and collate are set; every other field keeps TPrinterChoice's defaults.
  TPrinterChoice choice;
  choice.printerName = name;
  choice.copies = printer_.copies;
  choice.collate = printer_.collate;
  SetPrinter(choice);
  SavePrinterChoice(printer_);
}

void TPreviewForm::SetPrinter(const TPrinterChoice& choice) {
  printer_ = choice;
  printerLabel_->setText(PrinterText());
}

QString TPreviewForm::PrinterText() const { return QStringLiteral("Принтер: ") + PrinterCaption(printer_); }

void TPreviewForm::FillPrinterMenu() {
  printerMenu_->clear();
  // The previous fill's action group is a child of the menu rather than an action, so clear()
  // leaves it; it is deleted here.
  qDeleteAll(printerMenu_->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
  const QStringList printers = MachinePrinters();
  if (printers.isEmpty()) {
    printerMenu_->addAction(QStringLiteral("Принтеры не установлены"))->setEnabled(false);
    return;
  }
  auto* group = new QActionGroup(printerMenu_);
  for (const QString& name : printers) {
    QAction* a = printerMenu_->addAction(name);
    a->setCheckable(true);
    // No queue is checked while the choice prints to a file.
    a->setChecked(!printer_.ToFile() && name == printer_.printerName);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, name] { ChoosePrinter(name); });
  }
}

QToolButton* TPreviewForm::Button(const char* objectName) const {
  return findChild<QToolButton*>(QString::fromLatin1(objectName));
}

void TPreviewForm::PageSetup() {
  // The timer stays stopped while the engine's page setup runs, so no Tick reads the folder as it
  // is emptied and refilled.
  timer_->stop();
  if (engine_ && engine_->PageSetup()) {
    // After a confirmed setup the old page is dropped, and the next Tick loads the first row of
    // the new pages.
    loaded_ = false;
    page_ = QPicture();
    pageView_->update();
  }
  timer_->start();
}

namespace {

class TPreviewWindows : public IPrintingWindows {
 public:
  void ShowPreview(TFastPrinting& engine) override {
    // Without a QApplication, as in a command-line run, no window is shown.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) TPreviewForm::ShowPreview(engine);
  }
  void ClosePreview(TFastPrinting& engine) override {
    TPreviewForm* p = TPreviewForm::Instance();
    // Closes the preview only when it belongs to this engine.
    if (p && p->Engine() == &engine) TPreviewForm::ClosePreview();
  }
  bool RunPageDialog(TPageSettings& values) override {
    // Without a QApplication, the dialog counts as cancelled.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    return TPageDialog::Run(values);
  }
};

}  // namespace

// A single instance serves every engine in the process.
IPrintingWindows& PrintingWindows() {
  static TPreviewWindows windows;
  return windows;
}

}  // namespace vexa
