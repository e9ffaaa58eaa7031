#pragma once
// The preview of the page engine: a window that lists the page files of the
// pages folder while the engine writes them (polled every second), shows the
// chosen page at a zoom, and prints the selected pages on the printer the
// user chose (printer_choice.h: the machine's printers are listed, the
// choice is kept between runs, and every print starts from a fresh
// printer). At most one preview exists in the process; the engine's show
// request reuses it.
//
// Threads: the user-interface thread. It only reads the pages folder; the
// engine's worker writes it at the same time (pages appear and are
// rewritten whole, by rename).

#include <QMainWindow>
#include <QPicture>
#include <QPointer>
#include <QPrinter>
#include <memory>
#include <string>
#include <vector>

#include "printing/pages/fastprinting.h"
#include "printing/preview/printer_choice.h"

class QComboBox;
class QLabel;
class QListWidget;
class QScrollArea;
class QTimer;
class QActionGroup;
class QMenu;
class QToolButton;

namespace vexa {


class TPreviewForm : public QMainWindow {
  Q_OBJECT
 public:
  // Shows the preview of `engine`'s folder: creates the window when there
  // is none, maximizes it and brings it to the front.
  static TPreviewForm* ShowPreview(TFastPrinting& engine);
  // Frees the window, if any (the engine that showed it goes).
  static void ClosePreview();
  static TPreviewForm* Instance();
  const TFastPrinting* Engine() const { return engine_; }

  enum Zoom { zWhole, zWidth, z50, z100, z200, z300, z400, z500 };
  void SetZoom(int zoom);
  int CurrentZoom() const;

  // The pages in the list, by name ("0001"), and the selected ones.
  QStringList PageNames() const;
  QStringList SelectedNames() const;
  // Selection commands: all or none; even/odd list positions (1-based).
  void SelectAll(bool on);
  void SelectEven(bool on);
  void SelectOdd(bool on);

  // One poll of the folder (the timer's tick).
  void Tick();
  // Prints the selected pages onto `printer` (when null, onto a fresh
  // printer made from the chosen one), landscape pages turned onto portrait
  // sheets. Asks first when more than one page is selected; says so when
  // the printer cannot start the job. Returns the number printed.
  int PrintSelected(QPrinter* printer = nullptr);
  // The printer dialog on a fresh printer made from the chosen one; when
  // confirmed, its choice becomes the preview's (and is kept, unless it is a
  // PDF file).
  void PrinterSetup();
  void PageSetup();

  // The printer the next print goes to; choosing one of the machine's
  // printers keeps it for later runs.
  const TPrinterChoice& Printer() const { return printer_; }
  void ChoosePrinter(const QString& name);
  // The machine's printers, one checkable item each (rebuilt when shown):
  // the "Принтер" submenu of "Файл" and the printer button's list.
  QMenu* PrinterMenu() const { return printerMenu_; }
  void FillPrinterMenu();
  // The buttons under the page list: "PrintButton", "PrinterButton",
  // "PageButton" (object names).
  QToolButton* Button(const char* objectName) const;
  QString PrinterText() const;

  QString StatusText() const;
  int Progress() const { return progress_; }
  // The size the page is shown at (device pixels).
  QSize PageViewSize() const;
  bool PageLoaded() const { return loaded_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  explicit TPreviewForm(TFastPrinting& engine);
  ~TPreviewForm() override;
  void BuildMenus();
  void LoadCurrent();
  void ApplyZoom();
  void SetProgress(int percent);
  void SetPrinter(const TPrinterChoice& choice);
  std::string PageFile(const QString& name) const;

  TFastPrinting* engine_;
  std::string folder_;
  QPointer<QWidget> previousActive_;
  QComboBox* zoomBox_ = nullptr;
  QListWidget* list_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* pageView_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* printerLabel_ = nullptr;
  QMenu* printerMenu_ = nullptr;
  QWidget* progressBar_ = nullptr;
  QTimer* timer_ = nullptr;
  QActionGroup* zoomActions_ = nullptr;
  QPicture page_;
  bool loaded_ = false;
  bool bringToFront_ = false;
  bool destroying_ = false;
  int progress_ = 0;
  TPrinterChoice printer_;

  friend class TPageView;
  friend class TProgressPanel;
};

// The preview and the page dialog as an engine's windows. They show only
// when the program has a widget application (the command line has none).
// One instance serves every engine.
IPrintingWindows& PrintingWindows();

}  // namespace vexa
