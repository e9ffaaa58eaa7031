#include "base/cp1251.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "base/xml_reader.h"
#include "base/xml_writer.h"

namespace vexa {
namespace {

TEST(Cp1251, EveryByteSurvivesDecodeAndEncode) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = Cp1251ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Utf8ToCp1251(utf8), all);
}

TEST(Cp1251, KnownLetters) {
  EXPECT_EQ(Cp1251ToUtf8("\xC0\xFF\xA8\xB8\xB9\x88"), "АяЁё№€");
  EXPECT_EQ(Utf8ToCp1251("Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
}

TEST(Cp1251, UnmappableCharactersFollowThePolicy) {
  EXPECT_THROW(Utf8ToCp1251("日本"), EEncodingError);
  EXPECT_EQ(Utf8ToCp1251("a日b", UnmappablePolicy::CharacterReference), "a&#26085;b");
}

TEST(Cp1251, CharacterOutsideCodePageSurvivesXmlRoundTrip) {
  const std::string value = "Z\xE2\x82\xAC \xE6\x97\xA5 \xC3\xA9 \xF0\x9F\x98\x80";  // € 日 é 😀
  std::string doc = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<v>" +
                    EncodeXmlCp1251(EscapeXml(value + " <&>")) + "</v>";
  struct H : IXmlEventHandler {
    std::string text;
    void StartElement(const std::string&, const XmlAttributes&) override {}
    void Text(const std::string& t) override { text = t; }
    void EndElement(const std::string&) override {}
  } h;
  ASSERT_TRUE(ReadXmlString(doc, h).ok);
  EXPECT_EQ(h.text, value + " <&>");
}

TEST(Cp1251, PlainTextIsUtf8WhenValidElseCp1251) {
  EXPECT_EQ(DecodePlainText("\xEF\xBB\xBFйод"), "йод");
  EXPECT_EQ(DecodePlainText("\xE9\xEE\xE4"), "йод");
}

TEST(Cp1251, Koi8ConvertsOnlyTheMainLetters) {
  EXPECT_EQ(ToKoi8("Ая"), "\xE1\xD1");
  EXPECT_EQ(ToKoi8("Ёё ok"), "\xA8\xB8 ok");  // Ё and ё keep their Windows-1251 bytes
}

}  // namespace
}  // namespace vexa
