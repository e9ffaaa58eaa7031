/*
 * Turns a template's stored font and colour values into Qt ones and measures how tall a cell's
 * text paints. StyleFont sizes the font for the grid's pixels per inch, which
 * TQtScreenMetrics::PixelsPerInch supplies from the primary screen. TextHeight builds its font the
 * same way, so measured and painted text agree.
 */
#include "editor/ui/qt_metrics.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <cstdlib>

#include "editor/model/fast_style.h"

namespace vexa {

int TQtScreenMetrics::PixelsPerInch() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The logical DPI is rounded to the nearest integer (for example 119.6 gives 120). With no
  // screen, or a result that is not positive, the value falls back to 96.
  const int ppi = screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
  return ppi > 0 ? ppi : 96;
}

QFont StyleFont(const TFastStyle& style, int gridPpi) {
  const TFastFont& f = style.font;
  QFont font(QString::fromStdString(f.name));
  // A font that records no pixels-per-inch of its own is taken as made for the grid's, so its
  // height is used unscaled.
  const int fontPpi = f.ppi > 0 ? f.ppi : gridPpi;
  // A nonzero height is in pixels at fontPpi. Its absolute value is used, so negative heights
  // count too: -16 at fontPpi 96 on a 120 ppi grid scales to 16*120/96 = 20. Otherwise size is in
  // points: 10 points at 96 ppi gives 10*96/72, about 13.
  int pixels = f.height != 0 ? MulDiv(std::abs(f.height), gridPpi, fontPpi) : MulDiv(f.size, gridPpi, 72);
  // Absurd heights from a damaged template still paint: a glyph never gets
  // smaller than a pixel or taller than a page.
  if (pixels < 1) pixels = 1;
  if (pixels > 2000) pixels = 2000;
  font.setPixelSize(pixels);
  font.setBold(f.style & fsBold);
  font.setItalic(f.style & fsItalic);
  font.setUnderline(f.style & fsUnderline);
  font.setStrikeOut(f.style & fsStrikeOut);
  if (f.pitch == 2) font.setFixedPitch(true);
  return font;
}

QColor TemplateColor(int32_t color, const QColor& fallback) {
  // clDefault is tested before the sign, so it yields the fallback even though it may be negative.
  if (color == clDefault) return fallback;
  // A negative value names a palette entry by its low byte. Entries without a case here get the
  // fallback.
  if (color < 0) {
    switch (color & 0xFF) {
      case 5: return Qt::white;                  // window
      case 8: return Qt::black;                  // window text
      case 15: return QColor(0xF0, 0xF0, 0xF0);  // button face
      case 16: return QColor(0xA0, 0xA0, 0xA0);  // button shadow
      case 18: return Qt::black;                 // button text
      default: return fallback;
    }
  }
  const auto c = static_cast<uint32_t>(color);
  // A non-negative value holds red in the low byte, then green, then blue: 0x0000FF is pure red
  // and 0xFF0000 is pure blue.
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

int TQtTextMetrics::TextHeight(const TFastStyle& style, std::string_view text, int width, bool wrap) const {
  const QFontMetrics fm(StyleFont(style, ppi_));
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Removing '\r' makes a stored "\r\n" break count as one line, the same as "\n".
  s.remove(QLatin1Char('\r'));
  // Empty text still measures one line of the font, so an empty cell keeps a row's height.
  if (s.isEmpty()) return fm.height();
  const int flags = wrap ? Qt::TextWordWrap : 0;
  // The width is at least 1 pixel, so wrapping always has a box. The 100000-pixel height only
  // bounds the layout; the returned height is what the text actually takes.
  return fm.boundingRect(0, 0, width > 0 ? width : 1, 100000, flags, s).height();
}

}  // namespace vexa
