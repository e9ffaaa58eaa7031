#pragma once
// Fixtures of the page engine's tests: a printable object with rows of a
// fixed height, a scratch pages folder, and what a page file's picture
// holds.

#include <QImage>
#include <QPainter>
#include <atomic>
#include <string>
#include <vector>

#include "printing/pages/fastprinting.h"

namespace vexa::testing {

// `rows` rows of `rowHeight` on a logical page of `extent`; each page takes
// the rows that fit. Counts its calls (from the worker).
class TRowsObject : public IPrintingObject {
 public:
  TRowsObject(QSize extent, int rows, int rowHeight) : extent_(extent), rows_(rows), rowHeight_(rowHeight) {}
  QSize GetPageExtent() override { return extent_; }
  TPrintOptions* BeginPrint(TPrintOptions* options, int firstOffset) override;
  bool PrintPage(int pageNo, QPainter& canvas, TPrintOptions* context, int& usedHeight) override;
  void EndPrint(TPrintOptions* context) override;

  std::atomic<int> begun{0}, ended{0}, pagesAsked{0};
  std::atomic<int> firstOffset{-1};
  std::atomic<int> delayMs{0};  // per page, to keep a pass running
  std::atomic<bool> throwOnPage{false};

 private:
  QSize extent_;
  int rows_, rowHeight_;
  int next_ = 0, offset_ = 0;
};

// A data file for testdata/printing/list.vrk with `lines` lines (form L1,
// table L): "Контрагент N", N * 100 + 0.5, "DD.MM.2026".
void WriteListData(const std::string& path, int lines);
// The text of a PDF's pages first..last as `pdftotext -layout` gives it.
std::string PdfText(const std::string& pdf, int first = 0, int last = 0);
// A line of `pdfinfo` ("Pages", "Page size"), empty when missing.
std::string PdfInfo(const std::string& pdf, const std::string& key);

// A fresh, empty folder under the test's temporary folder.
std::string ScratchFolder(const std::string& name);
// The page rendered at `dpi` (white background).
QImage RenderPage(const std::string& folder, int pageNo, int dpi = 50);
// Whether the image has any dark pixel inside `r` (in image pixels).
bool HasInk(const QImage& image, const QRect& r);

}  // namespace vexa::testing
