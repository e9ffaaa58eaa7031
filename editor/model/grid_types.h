#pragma once
// Small value types of the grid model, the colour constants of templates and
// the two device interfaces the model needs from the windowing layer.

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

class TFastStyle;

// Column and row numbers from 1; both ends inclusive.
struct TGridRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  bool operator==(const TGridRect&) const = default;
  bool Contains(int col, int row) const { return col >= left && col <= right && row >= top && row <= bottom; }
  bool Contains(const TGridRect& r) const {
    return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
  }
  bool Intersects(const TGridRect& r) const {
    return r.left <= right && r.right >= left && r.top <= bottom && r.bottom >= top;
  }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  TGridRect Normalized() const;
  TGridRect United(const TGridRect& r) const;
};

struct TGridCell {
  int col = 0, row = 0;
  bool operator==(const TGridCell&) const = default;
};

// Pixel rectangle of the view (right and bottom exclusive).
struct TPixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TPixelRect&) const = default;
};

// value * numerator / denominator rounded half away from zero; -1 when the
// denominator is 0 (the convention pixel scaling has always used).
int MulDiv(int64_t value, int64_t numerator, int64_t denominator);

// Colour integers as stored in templates: 0x00BBGGRR, or a system colour
// (high bit set), or the "no colour of its own" mark.
constexpr int32_t clDefault = 0x20000000;
constexpr int32_t clWindow = static_cast<int32_t>(0x80000005u);
constexpr int32_t clWindowText = static_cast<int32_t>(0x80000008u);
constexpr int32_t clBlack = 0;
constexpr int32_t clWhite = 0xFFFFFF;
constexpr int32_t clSilver = 0xC0C0C0;
constexpr int32_t clSkyBlue = 0xF0CAA6;

// Screen resolution (vertical pixels per inch of the screen device). The Qt
// layer answers from the primary screen; tests and the command line use a
// fixed value.
class IScreenMetrics {
 public:
  virtual ~IScreenMetrics() = default;
  virtual int PixelsPerInch() const = 0;
};

class TFixedScreenMetrics : public IScreenMetrics {
 public:
  explicit TFixedScreenMetrics(int ppi = 96) : ppi_(ppi) {}
  int PixelsPerInch() const override { return ppi_; }

 private:
  int ppi_;
};

// Text measurement for automatic row heights. The Qt layer measures with the
// real font; `TFixedTextMetrics` is a deterministic stand-in.
class ITextMetrics {
 public:
  virtual ~ITextMetrics() = default;
  // Height in pixels that `text` needs in `style`'s font when laid out in a
  // box `width` pixels wide (wrapped at words when `wrap`; line breaks in
  // the text always break).
  virtual int TextHeight(const TFastStyle& style, std::string_view text, int width, bool wrap) const = 0;
};

// Every character is half the font's pixel height wide, every line the font's
// pixel height plus 2.
class TFixedTextMetrics : public ITextMetrics {
 public:
  int TextHeight(const TFastStyle& style, std::string_view text, int width, bool wrap) const override;
};

}  // namespace vexa
