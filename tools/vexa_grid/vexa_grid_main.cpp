// vexa-grid FILE.vrk [DATA.xml] [options]: opens a form template in the grid
// widget, optionally with a data file read into it, for developers and for
// screenshots. With --screenshot the window is drawn off screen into a PNG
// and the program ends.
#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QStatusBar>
#include <cstdio>
#include <map>

#include "base/ui/qt_translations.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/ui/grid_widget.h"
#include "editor/ui/qt_metrics.h"

using namespace vexa;

namespace {

// Writes the message in the local encoding and returns 2, so that main can end with return
// Fail(...).
int Fail(const QString& message) {
  std::fprintf(stderr, "vexa-grid: %s\n", message.toLocal8Bit().constData());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vexa-grid"));
  QCommandLineParser cli;
  cli.setApplicationDescription(QStringLiteral("Shows a form template in the grid widget."));
  cli.addHelpOption();
  cli.addPositionalArgument(QStringLiteral("template"), QStringLiteral("the form template (.vrk)"));
  cli.addPositionalArgument(QStringLiteral("data"), QStringLiteral("a data file to read into it"), QStringLiteral("[data]"));
  // The mode is given by name; the default "work" is looked up in the same table as any other
  // value.
  QCommandLineOption mode({QStringLiteral("m"), QStringLiteral("mode")},
                          QStringLiteral("design, references, work, periods or svods (default work)"),
                          QStringLiteral("mode"), QStringLiteral("work"));
  QCommandLineOption zoom({QStringLiteral("z"), QStringLiteral("zoom")}, QStringLiteral("zoom in percent"),
                          QStringLiteral("percent"), QStringLiteral("100"));
  QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("draw into a PNG file and quit"),
                          QStringLiteral("file"));
  // Parsed and checked by hand below, since the parser only hands over text.
  QCommandLineOption size(QStringLiteral("size"), QStringLiteral("window size WxH"), QStringLiteral("size"),
                          QStringLiteral("1000x700"));
  QCommandLineOption row(QStringLiteral("row"), QStringLiteral("first row shown"), QStringLiteral("row"));
  QCommandLineOption readOnly(QStringLiteral("readonly"), QStringLiteral("refuse changes"));
  QCommandLineOption headers(QStringLiteral("no-headers"), QStringLiteral("do not keep header bands in sight"));
  // The value is "row:col"; openEditor splits it at the colon.
  QCommandLineOption edit(QStringLiteral("edit"), QStringLiteral("open the editor of a cell"), QStringLiteral("row:col"));
  cli.addOptions({mode, zoom, shot, size, row, readOnly, headers, edit});
  // Handles --help and rejects unknown options before anything is loaded.
  cli.process(app);
  // After the command line, whose help stays in the tool's English: the
  // windows' own Qt texts (the editors' context menus) follow the locale.
  InstallQtTranslations(app);
  const QStringList args = cli.positionalArguments();
  // One template and at most one data file; no positional at all, or three or more, is a usage
  // error.
  if (args.isEmpty() || args.size() > 2) return Fail(QStringLiteral("usage: vexa-grid FILE.vrk [DATA.xml] [options]"));

  static const std::map<QString, TWorkMode> modes = {{QStringLiteral("design"), wmDesign},
                                                     {QStringLiteral("references"), wmReferences},
                                                     {QStringLiteral("work"), wmWork},
                                                     {QStringLiteral("periods"), wmPeriods},
                                                     {QStringLiteral("svods"), wmSvods}};
  const auto m = modes.find(cli.value(mode));
  if (m == modes.end()) return Fail(QStringLiteral("unknown mode: ") + cli.value(mode));
  const QStringList wh = cli.value(size).split(QLatin1Char('x'));
  // "1000x700" splits into two parts. Any other shape gives 0 for both sides and fails the range
  // check, and text that is not a number also reads as 0.
  const int width = wh.size() == 2 ? wh[0].toInt() : 0, height = wh.size() == 2 ? wh[1].toInt() : 0;
  // Each side must lie in 100..10000, so "800x50" fails on its height.
  if (width < 100 || height < 100 || width > 10000 || height > 10000) return Fail(QStringLiteral("bad size: ") + cli.value(size));

  TQtScreenMetrics screen;
  TFastRepGrid grid(&screen);
  // The text metrics need the grid's pixels per inch, so the grid is built first and the metrics
  // attached afterwards.
  TQtTextMetrics metrics(grid.PixelsPerInch());
  grid.SetTextMetrics(&metrics);
  try {
    grid.LoadWholeTemplateFile(args[0].toStdString());
    // The template is loaded before the work mode is set.
    grid.SetWorkMode(m->second);
    if (args.size() == 2) {
      // Checked after the template is loaded but before the data file is read.
      if (m->second != wmWork) return Fail(QStringLiteral("a data file is read in work mode only"));
      grid.LoadDataFile(args[1].toStdString(), false);
    }
    // Row heights depend on the cell text, so they are recomputed only in work mode and after the
    // data is in.
    if (m->second == wmWork) grid.RecomputeAutoHeights(metrics);
  } catch (const std::exception& e) {
    // Load errors end the program with status 2 and the exception's text.
    return Fail(QString::fromStdString(e.what()));
  }
  grid.ReadOnly = cli.isSet(readOnly);

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("vexa-grid: ") + args[0]);
  auto* widget = new TFastGridWidget(grid);
  window.setCentralWidget(widget);
  widget->SetTrackHeaders(!cli.isSet(headers));
  widget->SetZoomFactor(cli.value(zoom).toInt());
  // Shows the cell as "row:col" and, for a selection of more than one cell, its height and width:
  // three rows by two columns at 5:1 read "5:1  3x2". A cell hint follows on the same line with
  // its line breaks made blanks.
  widget->OnSelectionChanged = [&window](TFastGridWidget& w, const TGridRect& s, TGridCell c) {
    QString text = QStringLiteral("%1:%2").arg(c.row).arg(c.col);
    if (s.Width() > 1 || s.Height() > 1) text += QStringLiteral("  %1x%2").arg(s.Height()).arg(s.Width());
    if (TFastRepRange* cell = RepRangeAt(w.Grid(), c.col, c.row)) {
      const std::string hint = w.RepGrid()->CellHint(*cell);
      if (!hint.empty()) text += QStringLiteral("  ") + QString::fromStdString(hint).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    window.statusBar()->showMessage(text);
  };
  window.resize(width, height);
  if (cli.isSet(row)) {
    widget->View().ScrollToRow(cli.value(row).toInt());
  }
  // The value's first part is the row and its second the column, while MoveTo takes the column
  // first. A missing part reads as 0.
  auto openEditor = [&] {
    if (!cli.isSet(edit)) return;
    const QStringList rc = cli.value(edit).split(QLatin1Char(':'));
    widget->MoveTo(rc.value(1).toInt(), rc.value(0).toInt());
    widget->OpenEditor();
  };
  if (cli.isSet(shot)) {
    // Draws the window without showing it on the screen; the event pass after show lets the layout
    // settle before scrolling.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QApplication::processEvents();
    // Scrolling again after the window has its real size, then relayouting, makes the requested
    // row first in the image.
    if (cli.isSet(row)) {
      widget->View().ScrollToRow(cli.value(row).toInt());
      widget->Relayout();
    }
    openEditor();
    // A second pass draws the opened editor before the window is grabbed.
    QApplication::processEvents();
    const QPixmap pixmap = window.grab();
    // A file that cannot be written ends with status 2; otherwise the program ends without
    // entering the event loop.
    if (!pixmap.save(cli.value(shot), "PNG")) return Fail(QStringLiteral("cannot write ") + cli.value(shot));
    return 0;
  }
  window.show();
  openEditor();
  return QApplication::exec();
}
