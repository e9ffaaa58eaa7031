// A derived grid adds row, cell and style attributes and elements after the
// zones through the factories and hooks, the way the report grid does.
#include <gtest/gtest.h>

#include "base/numbers.h"
#include "editor/model/fast_template.h"
#include "editor/model/template_tag.h"

namespace vexa {
namespace {

// A style with one extra field, `type`, which takes part in copying, comparing and template
// attributes.
class TTypedStyle : public TFastStyle {
 public:
  using TFastStyle::TFastStyle;
  int type = 0;
  std::unique_ptr<TFastStyle> Clone() const override {
    // Made with the same pixels per inch, then filled by Assign, so the copy keeps this class and
    // its type.
    auto c = std::make_unique<TTypedStyle>(font.ppi);
    c->Assign(*this);
    return c;
  }
  bool Equals(const TFastStyle& o) const override {
    auto* t = dynamic_cast<const TTypedStyle*>(&o);
    // A plain TFastStyle never equals a typed one, even when every base field matches.
    return t && BaseEquals(o) && t->type == type;
  }
  void Assign(const TFastStyle& o) override {
    TFastStyle::Assign(o);
    // From a base style only the base fields are taken, and `type` keeps its value.
    if (auto* t = dynamic_cast<const TTypedStyle*>(&o)) type = t->type;
  }
  void WriteAttributes(TTemplateTag& tag, const TFastStyle& fresh) const override {
    TFastStyle::WriteAttributes(tag, fresh);
    // Zero is not written, so it reads back through the default.
    if (type != 0) tag.Attr("type", type);
  }
  void ReadAttributes(const XmlAttributes& attrs) override {
    TFastStyle::ReadAttributes(attrs);
    // A missing or unreadable attribute leaves `type` as it was.
    type = ParseIntDef(attrs.Get("type"), type);
  }
};

class TFormRow : public TFastRow {
 public:
  std::string form;
  int line_no = 1;
  // Rows with line_no above 1 are left out of the template; the test's row 4 has 2, so the loaded
  // grid ends at row 3.
  bool BelongsToTemplate() const override { return line_no <= 1; }
  void CopyAttributesFrom(const TFastRow& s, bool withBreak) override {
    TFastRow::CopyAttributesFrom(s, withBreak);
    if (auto* f = dynamic_cast<const TFormRow*>(&s)) form = f->form;
  }
  void WriteAttributes(TTemplateTag& tag) const override {
    TFastRow::WriteAttributes(tag);
    if (!form.empty()) tag.Attr("form", form);
  }
  void ReadAttributes(const XmlAttributes& attrs, bool report) override {
    TFastRow::ReadAttributes(attrs, report);
    // The form is read only when report attributes are on, as the load without loReportAttributes
    // shows.
    if (report) form = attrs.Get("form");
  }
};

class TBoundRange : public TFastRange {
 public:
  using TFastRange::TFastRange;
  std::string col_id;
  void WriteReportAttributes(TTemplateTag& tag) const override {
    if (!col_id.empty()) tag.Attr("col_id", col_id);
  }
  void ReadReportAttributes(const XmlAttributes& attrs) override { col_id = attrs.Get("col_id"); }
  // Typed cells keep no value in templates; snapshots keep everything.
  std::string TemplateText(bool snapshot) const override {
    // The cast holds because TFormGrid makes every style a TTypedStyle. For example, type 4
    // outside a snapshot gives an empty value.
    return snapshot || static_cast<const TTypedStyle&>(Style()).type == 0 ? text : std::string();
  }
};

class TFormGrid;

class TFormReader : public TFastTemplateReader {
 public:
  TFormReader(TFormGrid& grid, TGridCell target, unsigned options);

 protected:
  void AfterCellsStart(const std::string& name, const XmlAttributes& attrs) override;
  void AfterCellsText(const std::string& text) override;
  void AfterCellsEnd(const std::string& name) override;

 private:
  TFormGrid& form_grid_;
  bool in_default_form_ = false;
};

class TFormGrid : public TFastGrid {
 public:
  // Clear runs here, where virtual calls reach this class's factories; any it made from
  // TFastGrid's constructor would reach the base versions.
  TFormGrid() { Clear(); }
  std::string default_form;
  std::unique_ptr<TFastRow> NewRow() const override { return std::make_unique<TFormRow>(); }
  std::unique_ptr<TFastRange> NewRange(const TGridRect& r) const override { return std::make_unique<TBoundRange>(r); }
  std::unique_ptr<TFastStyle> NewStyle() const override { return std::make_unique<TTypedStyle>(PixelsPerInch()); }
  // Loads use TFormReader, so elements after the zones reach this grid.
  std::unique_ptr<TFastTemplateReader> NewTemplateReader(TGridCell target, unsigned options) override {
    return std::make_unique<TFormReader>(*this, target, options);
  }
  void WriteTemplateExtras(std::string& out) const override {
    if (default_form.empty()) return;
    TTemplateTag tag(out, "default_form");
    tag.CloseWithText(default_form);
  }
};

TFormReader::TFormReader(TFormGrid& grid, TGridCell target, unsigned options)
    : TFastTemplateReader(grid, target, options), form_grid_(grid) {}

void TFormReader::AfterCellsStart(const std::string& name, const XmlAttributes& attrs) {
  TFastTemplateReader::AfterCellsStart(name, attrs);
  // Each element after the cells sets or clears the flag, so only text inside default_form is
  // kept.
  in_default_form_ = name == "default_form";
}
void TFormReader::AfterCellsText(const std::string& text) {
  if (in_default_form_) form_grid_.default_form = text;
}
void TFormReader::AfterCellsEnd(const std::string&) { in_default_form_ = false; }

TEST(FastTemplateExtension, DerivedAttributesAndElementsRoundTrip) {
  TFormGrid g;
  g.SetSize(3, 4);
  g.default_form = "0409";
  static_cast<TFormRow&>(g.Row(2)).form = "0409";
  static_cast<TFormRow&>(g.Row(4)).line_no = 2;  // an added list line
  auto* cell = static_cast<TBoundRange*>(g.EnsureRange({2, 2, 2, 2}));
  cell->col_id = "3";
  g.SetText(cell, "12.5");
  g.ChangeRangeStyle(cell, [](TFastStyle& s) { static_cast<TTypedStyle&>(s).type = 4; });
  g.SetText(g.EnsureRange({1, 2, 1, 2}), "Итого");
  g.AddZone({1, 1, 3, 2});

  const std::string doc = g.TemplateText(g.WholeGrid(), false);
  // The typed style is written with its type, the row with its form, the cell with col_id, and
  // default_form after the zones.
  EXPECT_NE(doc.find("<style id=\"1\" type=\"4\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<row id=\"2\" form=\"0409\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<cell row=\"2\" col=\"2\" style=\"1\" col_id=\"3\"/>"), std::string::npos);
  EXPECT_NE(doc.find("</zones>\r\n<default_form>0409</default_form>\r\n</fastgrid>"), std::string::npos);
  EXPECT_NE(doc.find("to_row=\"3\""), std::string::npos);

  TFormGrid h;
  h.LoadTemplateText(doc, {0, 0}, loAll);
  // Row 4 was left out, so three rows come back; the typed cell's value was never written.
  EXPECT_EQ(h.MaxRow(), 3);
  EXPECT_EQ(h.default_form, "0409");
  EXPECT_EQ(static_cast<TFormRow&>(h.Row(2)).form, "0409");
  auto* back = static_cast<TBoundRange*>(h.RangeAt(2, 2));
  EXPECT_EQ(back->col_id, "3");
  EXPECT_EQ(static_cast<const TTypedStyle&>(back->Style()).type, 4);
  EXPECT_EQ(back->text, "");

  // Without the report option the derived attributes stay unread.
  TFormGrid plain;
  plain.LoadTemplateText(doc, {0, 0}, loAll & ~loReportAttributes);
  EXPECT_EQ(static_cast<TBoundRange*>(plain.RangeAt(2, 2))->col_id, "");
  EXPECT_EQ(static_cast<TFormRow&>(plain.Row(2)).form, "");

  // Snapshots keep the typed cell's value, and undo brings it back.
  g.SetText(cell, "99");
  g.Undo();
  EXPECT_EQ(static_cast<TBoundRange*>(g.RangeAt(2, 2))->text, "12.5");
  EXPECT_EQ(static_cast<TBoundRange*>(g.RangeAt(2, 2))->col_id, "3");
}

}  // namespace
}  // namespace vexa
