/*
 * Provides the browser view and its page. The page routes script dialogs, new windows and
 * navigation through the view's callbacks and the trust rules of the security policy. The view
 * adds script running, find, font size, zoom and printing. Each view owns a web channel that shows
 * a bridge to the page, and the bridge is given a check on the page's current address. Printing
 * always starts from the engine's PDF of the page (RenderPdf), which is then either written as it
 * is or painted page by page as images onto a printer, with header and footer codes expanded
 * (PaintPdf). Synchronous results wait while events keep running, so other code can run during
 * RunScript and RenderPdf.
 */
#include "shell/WebBrowserEx.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDebug>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <algorithm>

#include "base/work_folders.h"
#include "shell/SecurityManager.h"
#include "shell/browser_profile.h"
#include "shell/page_bridge.h"
#include "shell/wait_events.h"

namespace vexa {


TVexaWebPage::TVexaWebPage(QWebEngineProfile* profile, TWebBrowserEx* view)
    : QWebEnginePage(profile, view), view_(view) {}

void TVexaWebPage::javaScriptAlert(const QUrl&, const QString& text) {
  // Without a handler the alert is dropped and nothing is shown.
  if (view_->OnShowMessage) view_->OnShowMessage(text, MsgButtons::Ok);
}

bool TVexaWebPage::javaScriptConfirm(const QUrl& origin, const QString& text) {
  // Without a handler the engine's own dialog answers. With one, Ok or Yes counts as confirmed and
  // any other result as cancelled.
  if (!view_->OnShowMessage) return QWebEnginePage::javaScriptConfirm(origin, text);
  const MsgResult r = view_->OnShowMessage(text, MsgButtons::OkCancel);
  return r == MsgResult::Ok || r == MsgResult::Yes;
}

bool TVexaWebPage::javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value, QString* result) {
  return QWebEnginePage::javaScriptPrompt(origin, text, value, result);
}

QWebEnginePage* TVexaWebPage::createWindow(WebWindowType) {
  // Returning null refuses the window, which happens when no handler is set or the handler makes
  // no view.
  if (!view_->OnNewWindow) return nullptr;
  TWebBrowserEx* other = view_->OnNewWindow();
  if (!other) return nullptr;
  // The new window's first address comes from this page: it may go only
  // where this page may.
  if (auto* page = qobject_cast<TVexaWebPage*>(other->page())) page->openerTrusted_ = SourceTrusted();
  return other->page();
}

bool TVexaWebPage::SourceTrusted() const {
  const QUrl current = url();
  // A new or blank page has no address of its own yet, so it borrows the trust its opener passed
  // in createWindow.
  if (current.isEmpty() || current == QUrl(QStringLiteral("about:blank"))) return openerTrusted_;
  return IsTrustedAddress(current, view_->TrustedPrefixes());
}

bool TVexaWebPage::acceptNavigationRequest(const QUrl& target, NavigationType type, bool isMainFrame) {
  // Addresses the program itself loads (the start page, a window it opens)
  // come as typed ones; everything else was asked for by a page.
  const TNavigationKind kind = type == NavigationTypeTyped      ? TNavigationKind::Program
                               : type == NavigationTypeRedirect ? TNavigationKind::Redirect
                                                                : TNavigationKind::Page;
  if (IsNavigationAllowed(target, kind, SourceTrusted(), view_->TrustedPrefixes())) {
    return QWebEnginePage::acceptNavigationRequest(target, type, isMainFrame);
  }
  LogRefusedNavigation(url(), target);
  return false;
}

void TVexaWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                           const QString& source) {
  // Page errors are what a developer of application pages looks for first.
  if (level == ErrorMessageLevel || qEnvironmentVariableIsSet("VEXA_PAGE_CONSOLE")) {
    qWarning().noquote() << QStringLiteral("page: %1:%2: %3").arg(source).arg(line).arg(message);
  }
}

TWebBrowserEx::TWebBrowserEx(QWidget* parent, ObjectRef external, const QStringList& trustedPrefixes)
    : QWebEngineView(parent), trustedPrefixes_(trustedPrefixes) {
  auto* page = new TVexaWebPage(BrowserProfile(), this);
  setPage(page);
  channel_ = new QWebChannel(this);
  // The bridge's predicate reads the page's address when it is called, not when it is made. After
  // the page is deleted, the guard makes it answer false.
  QPointer<QWebEnginePage> guard(page);
  bridge_ = new PageBridge(
      std::move(external),
      [guard, trustedPrefixes] { return guard && IsTrustedAddress(guard->url(), trustedPrefixes); }, this);
  channel_->registerObject(QStringLiteral("vexaBridge"), bridge_);
  page->setWebChannel(channel_, QWebEngineScript::MainWorld);
  // Each new load resets the bridge and the zoom, since SetZoom's zoom lives in the old document's
  // body style.
  connect(page, &QWebEnginePage::loadStarted, this, [this] {
    bridge_->Reset();
    zoom_ = 100;
  });
  // The default print layout is A4 portrait, with a 10 mm left margin and 5 mm on the other sides;
  // PageSetupDialog can replace it.
  layout_ = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 5, 5, 5),
                        QPageLayout::Millimeter);
  // Size 2 gives 16 px, and 13 px for fixed-width text.
  SetFontSize(2);
}

TWebBrowserEx::~TWebBrowserEx() {
  // The page goes before its bridge and channel, so that nothing of the
  // page calls into them while they are being destroyed.
  bridge_->Reset();
  delete page();
}

void TWebBrowserEx::Navigate(const QString& address) {
  const QString lower = address.toLower();
  // The match is anywhere in the text: "javascript:alert(1)" runs "alert(1)", everything after the
  // first colon, without waiting for a result.
  if (lower.contains("javascript:") || lower.contains("jscript:")) {
    RunScript(address.mid(address.indexOf(':') + 1), false);
    return;
  }
  // "about:Hello" shows "Hello", HTML-escaped, on a page whose address is about:blank. "about:"
  // alone (six characters) and "about:blank" load normally.
  if (lower.startsWith("about:") && lower != "about:blank" && address.size() > 6) {
    // "about:" followed by a text shows that text, as the platform's browser
    // did: the program started without an address says what to do.
    setHtml("<html><head><meta charset='utf-8'></head><body>" + address.mid(6).toHtmlEscaped() + "</body></html>",
            QUrl(QStringLiteral("about:blank")));
    return;
  }
  // Text without a scheme is taken as a local file path.
  setUrl(QUrl::fromUserInput(address, QString(), QUrl::AssumeLocalFile));
}

QVariant TWebBrowserEx::RunScript(const QString& script, bool wait) {
  if (!wait) {
    page()->runJavaScript(script, QWebEngineScript::MainWorld);
    return {};
  }
  struct Result {
    bool done = false;
    QVariant value;
  };
  // The result is shared with the callback, so a callback that arrives after this returns still
  // writes to live memory.
  auto result = std::make_shared<Result>();
  QPointer<TWebBrowserEx> self(this);
  page()->runJavaScript(script, QWebEngineScript::MainWorld, [result](const QVariant& v) {
    result->value = v;
    result->done = true;
  });
  // Events are processed until the callback has run or the view is destroyed; in the latter case
  // an empty QVariant is returned.
  WaitWithEvents([&] { return result->done || !self; });
  return result->value;
}

void TWebBrowserEx::Find() {
  // A small non-modal find bar in its own window, as the browser's find
  // dialog was; each "Найти далее" searches on from the last match.
  auto* dialog = new QDialog(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Найти"));
  auto* layout = new QHBoxLayout(dialog);
  layout->addWidget(new QLabel(QStringLiteral("Найти:"), dialog));
  auto* edit = new QLineEdit(dialog);
  edit->setObjectName("findText");
  layout->addWidget(edit);
  auto* next = new QPushButton(QStringLiteral("Найти далее"), dialog);
  next->setDefault(true);
  layout->addWidget(next);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
  layout->addWidget(cancel);
  QPointer<TWebBrowserEx> self(this);
  connect(next, &QPushButton::clicked, dialog, [self, edit] {
    if (self) self->findText(edit->text());
  });
  connect(cancel, &QPushButton::clicked, dialog, [self, dialog] {
    // Searching for an empty string clears the highlighted matches before the bar closes.
    if (self) self->findText(QString());
    dialog->close();
  });
  dialog->show();
}

void TWebBrowserEx::SetFontSize(int size) {
  // Out-of-range sizes are clamped: 7 gives 4 (24 px, fixed 21 px), and -1 gives 0 (11 px, fixed 8
  // px).
  fontSize_ = std::clamp(size, 0, 4);
  static const int kPixels[] = {11, 13, 16, 19, 24};
  page()->settings()->setFontSize(QWebEngineSettings::DefaultFontSize, kPixels[fontSize_]);
  page()->settings()->setFontSize(QWebEngineSettings::DefaultFixedFontSize, kPixels[fontSize_] - 3);
}

void TWebBrowserEx::SetZoom(int percent) {
  zoom_ = percent;
  // 150 sets the body's zoom to 1.5. With no body yet the page is unchanged, though zoom_ still
  // records 150.
  RunScript(QStringLiteral("if (document.body) document.body.style.zoom = %1;").arg(percent / 100.0), false);
}

QString ExpandPrintCodes(const QString& text, const QString& title, const QString& address, int page, int pages) {
  QString out;
  // On page 3 of 5, "&w&bPage &p of &P" gives the title, a tab, then "Page 3 of 5". "&&" gives one
  // "&", an unknown code such as "&x" stays as written, and a trailing "&" is kept.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '&' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const QChar c = text[++i];
    switch (c.unicode()) {
      case 'w': out += title; break;
      case 'u': out += address; break;
      case 'p': out += QString::number(page); break;
      case 'P': out += QString::number(pages); break;
      case 'd': out += QDate::currentDate().toString("dd.MM.yyyy"); break;
      case 't': out += QTime::currentTime().toString("HH:mm"); break;
      case 'b': out += '\t'; break;
      case '&': out += '&'; break;
      default: out += '&'; out += c; break;
    }
  }
  return out;
}

QByteArray TWebBrowserEx::RenderPdf() {
  struct Result {
    bool done = false;
    QByteArray pdf;
  };
  auto result = std::make_shared<Result>();
  QPointer<TWebBrowserEx> self(this);
  page()->printToPdf(
      [result](const QByteArray& pdf) {
        result->pdf = pdf;
        result->done = true;
      },
      layout_);
  // The wait lasts up to 120000 ms. On timeout, or when the view goes away, the empty array tells
  // callers that rendering failed.
  WaitWithEvents([&] { return result->done || !self; }, 120000);
  return result->pdf;
}

bool TWebBrowserEx::PaintPdf(const QByteArray& pdf, QPrinter* printer) {
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  // An unreadable or empty PDF fails before the printer or painter is touched.
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() == 0) return false;
  // The page images already hold the margins: paint on the whole sheet.
  printer->setPageLayout(layout_);
  printer->setFullPage(true);
  QPainter painter;
  if (!painter.begin(printer)) return false;
  const QRect paper = printer->pageLayout().fullRectPixels(printer->resolution());
  const QMarginsF marginsMm = layout_.margins(QPageLayout::Millimeter);
  // At 600 dpi this is about 23.6 px per mm, so a 5 mm margin is about 118 px.
  const double pxPerMm = printer->resolution() / 25.4;
  const int pages = document.pageCount();
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(8);
  painter.setFont(font);
  for (int i = 0; i < pages; ++i) {
    if (i > 0) printer->newPage();
    // Each PDF page is rendered at the paper's pixel size and drawn over the whole sheet.
    const QImage image = document.render(i, paper.size());
    painter.drawImage(paper, image);
    // Header and footer go in the middle of the top and bottom margins.
    auto band = [&](const QString& codes, double yMm) {
      if (codes.isEmpty()) return;
      const QString text = ExpandPrintCodes(codes, title(), url().toString(), i + 1, pages);
      // One part is left-aligned, and two go left and right. Three or more go left, centre and
      // right; parts after the third are not drawn.
      const QStringList parts = text.split('\t');
      const QRectF line(marginsMm.left() * pxPerMm, yMm * pxPerMm - painter.fontMetrics().height() / 2.0,
                        paper.width() - (marginsMm.left() + marginsMm.right()) * pxPerMm,
                        painter.fontMetrics().height());
      painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, parts.value(0));
      if (parts.size() == 2) painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, parts[1]);
      if (parts.size() >= 3) {
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, parts[1]);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, parts[2]);
      }
    };
    // The header is centred half a top margin below the top edge and the footer half a bottom
    // margin above the bottom; with 5 mm margins both sit 2.5 mm from their edge.
    band(PrintHeader, marginsMm.top() / 2);
    band(PrintFooter, layout_.fullRect(QPageLayout::Millimeter).height() - marginsMm.bottom() / 2);
  }
  return painter.end();
}

bool TWebBrowserEx::PageSetupDialog() {
  QPrinter printer;
  printer.setPageLayout(layout_);
  QPageSetupDialog dialog(&printer, window());
  // The layout changes only when the dialog is accepted.
  if (dialog.exec() != QDialog::Accepted) return false;
  layout_ = printer.pageLayout();
  return true;
}

bool TWebBrowserEx::PrintToPdfFile(const QString& fileName) {
  const QByteArray pdf = RenderPdf();
  if (pdf.isEmpty()) return false;
  if (PrintHeader.isEmpty() && PrintFooter.isEmpty()) {
    // Nothing to add: the engine's own file, text kept as text.
    QFile out(fileName);
    // Success needs the whole array written and flushed.
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(pdf) == pdf.size() && out.flush();
  }
  // With a header or footer the pages are painted as images, so this file holds no text as text.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(fileName);
  return PaintPdf(pdf, &printer);
}

bool TWebBrowserEx::PrintPage(QPrinter* target) {
  if (target) {
    const QByteArray pdf = RenderPdf();
    return !pdf.isEmpty() && PaintPdf(pdf, target);
  }
  if (QPrinterInfo::defaultPrinter().isNull()) {
    // No printer on this machine: the pages go to a PDF file that opens in
    // the user's viewer, so that printing is never silently lost.
    const QString file = QString::fromStdString(MakeTempFileName("VexaPrintingPages", ".pdf"));
    if (!PrintToPdfFile(file)) return false;
    Ui().OpenWithProgram(file.toStdString(), "");
    return true;
  }
  // Otherwise the default printer is used, by calling again with it as the target.
  QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
  return PrintPage(&printer);
}

void TWebBrowserEx::PrintPreview() {
  const QByteArray pdf = RenderPdf();
  if (pdf.isEmpty()) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(layout_);
  QPrintPreviewDialog preview(&printer, window());
  preview.setWindowTitle(QStringLiteral("Предварительный просмотр"));
  // The preview asks for painting whenever it needs its pages, and each time the same bytes
  // rendered once above are painted. Capturing pdf by reference holds because exec blocks until
  // the dialog closes.
  connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
          [this, &pdf](QPrinter* p) { PaintPdf(pdf, p); });
  preview.exec();
}

void TWebBrowserEx::contextMenuEvent(QContextMenuEvent* event) {
  TContextMenuKind kind = TContextMenuKind::Default;
  if (QWebEngineContextMenuRequest* r = lastContextMenuRequest()) {
    // Editable content outranks an image, an image outranks a link, and a link outranks selected
    // text.
    if (r->isContentEditable()) kind = TContextMenuKind::Control;
    else if (r->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage) kind = TContextMenuKind::Image;
    else if (!r->linkUrl().isEmpty()) kind = TContextMenuKind::Anchor;
    else if (!r->selectedText().isEmpty()) kind = TContextMenuKind::TextSelect;
  }
  // A handler that returns true has handled the menu, and the engine's own menu is not shown.
  if (OnShowContextMenu && OnShowContextMenu(kind, event->pos())) return;
  QWebEngineView::contextMenuEvent(event);
}

}  // namespace vexa
