/*
 * Table tests for number input, validation, stored values, picture and cell formatting, chunked
 * and label display, hints and the cell type helpers. Each failing row reports its input.
 */
#include "editor/reportgrid/rep_values.h"

#include <gtest/gtest.h>

#include "editor/reportgrid/rep_cell_types.h"

namespace vexa {
namespace {

// An owning copy of the no-break space, so it can be joined to literals with "+".
const std::string kNb(kNoBreakSpace);

TEST(RepValues, NumberInputIsNormalised) {
  EXPECT_EQ(NormaliseNumberInput("(1 234)"), "-1234");
  EXPECT_EQ(NormaliseNumberInput("1'234'567,5"), "1234567,5");
  EXPECT_EQ(NormaliseNumberInput("1" + kNb + "000"), "1000");
}

TEST(RepValues, ValidationByType) {
  // 31.02.2016 fails because February 2016 has 29 days; blank values of any type pass.
  struct Case {
    int type;
    const char* value;
    bool valid;
  } cases[] = {
      {ctInteger, "-1234", true},  {ctInteger, "12.5", false},     {ctInteger, "abc", false},
      {ctLabelInteger, "7", true}, {ctFloat2, "12,5", true},       {ctFloat2, "12.5.1", false},
      {ctFloat6, "-0.000001", true}, {ctDate, "31.03.2016", true}, {ctDate, "31.02.2016", false},
      {ctDate, "", true},          {ctString, "anything", true},   {ctInteger, "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValidateCellValue(c.type, c.value), c.valid) << c.type << " " << c.value;
}

TEST(RepValues, StoredValuesOfFloatTypesArePadded) {
  // "12,5" is stored with a point; "abc" and the integer type keep the text as typed, comma
  // included.
  struct Case {
    int type;
    const char* value;
    const char* stored;
  } cases[] = {
      {ctFloat2, "12,5", "12.50"},    {ctFloat2, "1.234", "1.234"}, {ctFloat1, "7", "7.0"},
      {ctFloat4, "-3.1", "-3.1000"},  {ctFloat6, "0", "0.000000"},  {ctFloat3, "2.", "2.000"},
      {ctFloat2, "", ""},             {ctFloat2, "abc", "abc"},     {ctInteger, "12,5", "12,5"},
      {ctString, "x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredCellValue(c.type, c.value), c.stored) << c.value;
}

TEST(RepValues, PictureFormatting) {
  // The third section "-" is a bare literal, so anything that rounds to zero, such as 0.004 in
  // float2, shows "-".
  const char* integer = "#,##;(#,##);-";
  const char* float2 = "#,##0.00;(#,##0.00);-";
  // ".00" has no integer placeholder and 0.25 has an empty integer part, so no leading zero
  // appears. "\"N\"0" copies the quoted N.
  struct Case {
    double value;
    const char* picture;
    const char* text;
  } cases[] = {
      {1234567, integer, "1 234 567"}, {-1234, integer, "(1 234)"},   {0, integer, "-"},
      {0.004, float2, "-"},            {1.23, float2, "1.23"},        {-0.5, float2, "(0.50)"},
      {1234.5, float2, "1 234.50"},    {12, "0000", "0012"},          {3.14159, "0.##", "3.14"},
      {3, "0.##", "3"},                {-3, "0.00", "-3.00"},         {42, "\"N\"0", "N42"},
      {123456, "(###) ##-##", "(12) 34-56"}, {5, "", "5"},             {0.25, ".00", ".25"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPicture(c.value, c.picture), c.text) << c.value;
}

TEST(RepValues, NumberCellsKeepFractionsThePictureWouldDrop) {
  // "abc" counts as 0 and takes the zero section; "12,5" reads the comma as the point and keeps
  // the fraction the integer picture lacks.
  const char* float2 = "#,##0.00;(#,##0.00);-";
  // "-0.5" in this picture renders its integer part as "(0)", and the splice after the last digit
  // gives "(0.5)".
  const char* integer = "#,##;(#,##);-";
  struct Case {
    const char* format;
    const char* value;
    const char* text;
  } cases[] = {
      {float2, "1.234", "1.234"},      {float2, "1.23", "1.23"},
      {float2, "1234.5678", "1 234.5678"}, {float2, "-1.234", "(1.234)"},
      {integer, "0.001", "0.001"},     {integer, "-0.5", "(0.5)"},
      {integer, "12,5", "12.5"},       {integer, "abc", "-"},
      {"0.0", "-2.25", "-2.25"},       {integer, "1234", "1 234"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumberCell(c.format, c.value), c.text) << c.value;
}

TEST(RepValues, ChunkedAndLabelFormats) {
  // Lengths count characters, so "2" on "Привет" splits after two Cyrillic letters, not two bytes.
  EXPECT_EQ(FormatChunked("3;3", "1234567"), kNb + "123" + kNb + "456" + kNb + "7");
  EXPECT_EQ(FormatChunked("3;3", "123456"), kNb + "123" + kNb + "456");
  EXPECT_EQ(FormatChunked("2", "Привет"), kNb + "Пр" + kNb + "ивет");
  EXPECT_EQ(FormatChunked("3;x", "1234567"), "1234567");
  EXPECT_EQ(FormatChunked("-", "1234567"), "1234567");
  EXPECT_EQ(FormatChunked("", "1234567"), "1234567");

  EXPECT_EQ(FormatLabel("-3", "Абвгд"), "Абв");
  EXPECT_EQ(FormatLabel("2", "Абвгд"), "бвгд");
  EXPECT_EQ(FormatLabel("1", "Абвгд"), "Абвгд");
  EXPECT_EQ(FormatLabel("", "Абвгд"), "Абвгд");
  // Starting past the end gives an empty text.
  EXPECT_EQ(FormatLabel("9", "Абвгд"), "");
}

TEST(RepValues, HintTexts) {
  // An empty formula adds neither a line break nor a second part.
  EXPECT_EQ(CellHintText(true, true, "3", "4", "", 0, 4), "Стр.3; Гр.4");
  EXPECT_EQ(CellHintText(true, true, "3", "4", "[@:5]+[2:@]", 7, 4), "Стр.3; Гр.4\n[7:5]+[2:4]");
  EXPECT_EQ(CellHintText(false, true, "3", "4", "[@:@]", 7, 4), "[7:4]");
  EXPECT_EQ(CellHintText(true, false, "3", "4", "[@:@]", 7, 4), "Стр.3; Гр.4");
}

TEST(RepCellTypes, KindsNamesAndPlaceholders) {
  // Value types are 1 to 9 and 16 on; bound types are all but 0 and 11.
  for (int t = 0; t <= ctLastType; ++t) {
    EXPECT_EQ(IsValueType(t), (t >= 1 && t <= 9) || t >= 16) << t;
    EXPECT_EQ(IsBoundType(t), t != 0 && t != 11) << t;
  }
  EXPECT_EQ(DefaultCellFormat(ctFloat3), "#,##0.000;(#,##0.000);-");
  EXPECT_EQ(CellTypeName(ctLabelDate), "labelDate");
  // A word-wrapped string with limits 20 and 5 shows two sample words and both limits. Without
  // wrap and with a lower limit of 0, only "<20" remains.
  TDesignCell s{ctString, "", "", "", true, 20, 5};
  EXPECT_EQ(DesignPlaceholder(s), "[Абвгд \\ Абвгд](>5;<20)");
  s.wordwrap = false;
  s.textDownLimit = 0;
  EXPECT_EQ(DesignPlaceholder(s), "[Абвгд](<20)");
  // Going by the results, ctEdit shows the fourth field in braces and ctLabel the third between
  // "[." and ".]". ctStatic shows the second field as its text.
  EXPECT_EQ(DesignPlaceholder({ctEdit, "", "", "okved", false, 0, 0}), "{okved}");
  EXPECT_EQ(DesignPlaceholder({ctLabel, "", "-3", "", false, 0, 0}), "[.-3.]");
  EXPECT_EQ(DesignPlaceholder({ctStatic, "Итого", "", "", false, 0, 0}), "Итого");
}

}  // namespace
}  // namespace vexa
