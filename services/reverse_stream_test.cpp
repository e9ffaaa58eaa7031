#include "services/reverse_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace vexa {
namespace {

TEST(ReverseStream, ConvertsColValuesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<col n=\"1\">xyz</col>", "<col n=\"1\">zyx</col>"},
      {"<col n=\"1\">a &amp; b</col>", "<col n=\"1\">b &amp; a</col>"},
      {"<col n=\"1\">&lt;&gt;&quot;&apos;!</col>", "<col n=\"1\">!&apos;&quot;&gt;&lt;</col>"},
      // A literal "&lt;" typed by the user survives the round trip.
      {"<col n=\"1\">&amp;lt;</col>", "<col n=\"1\">;tl&amp;</col>"},
      {"<col n=\"2\"/><col n=\"3\">ab</col>", "<col n=\"2\"/><col n=\"3\">ba</col>"},
      {"<line n=\"1\">abc</line><colx>abc</colx>", "<line n=\"1\">abc</line><colx>abc</colx>"},
      {"<col n=\"1\"></col>", "<col n=\"1\"></col>"},
      {"<col n=\"1\">\xC0\xC1\xC2</col>", "<col n=\"1\">\xC2\xC1\xC0</col>"},
      // The source ends inside an element: it stays as it was.
      {"<col n=\"1\">ab</col><col n=\"2\">cd", "<col n=\"1\">ba</col><col n=\"2\">cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ReverseColValues(c.in), c.out);
    if (std::string(c.in).find("cd") == std::string::npos) {
      EXPECT_EQ(ReverseColValues(c.out), c.in);
    }
  }
}

// Values full of entity references, more than the fast path tracks.
TEST(ReverseStream, ManyEntitiesInOneValue) {
  std::string value;
  std::string reversed;
  for (int i = 0; i < 150; ++i) {
    std::string unit = i % 3 == 0 ? "&amp;" : i % 3 == 1 ? "&lt;" : "q";
    std::string piece = unit + std::to_string(i % 10);
    value += piece;
    reversed = std::to_string(i % 10) + unit + reversed;
  }
  std::string converted = value;
  ReverseColValue(converted.data(), converted.size());
  EXPECT_EQ(converted, reversed);
  ReverseColValue(converted.data(), converted.size());
  EXPECT_EQ(converted, value);
}

std::string Document(size_t lines) {
  std::string s = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<form id=\"F1\"><table>\n";
  for (size_t i = 0; i < lines; ++i) {
    s += "<line n=\"" + std::to_string(i) + "\"><col n=\"1\">value " + std::to_string(i * 31) +
         " &amp; more</col><col n=\"2\"/><col n=\"3\">" + std::string(i % 300, static_cast<char>('a' + i % 26)) +
         "z</col></line>\n";
  }
  return s + "</table></form>\n";
}

// Counts how far the reverse stream reads ahead of what it hands out.
class CountingStream : public TStringStream {
 public:
  using TStringStream::TStringStream;
  size_t Read(void* buffer, size_t count) override {
    size_t n = TStringStream::Read(buffer, count);
    taken += n;
    return n;
  }
  size_t taken = 0;
};

TEST(ReverseStream, ReadSizesDoNotChangeTheResultAndReadAheadIsBounded) {
  const std::string doc = Document(400);
  const std::string expected = ReverseColValues(doc);
  EXPECT_NE(expected, doc);
  EXPECT_EQ(ReverseColValues(expected), doc);
  for (size_t chunk : {1u, 5u, 64u, 257u, 4096u}) {
    SCOPED_TRACE(chunk);
    auto source = std::make_unique<CountingStream>(doc);
    CountingStream* counter = source.get();
    TReverseStream reverse(std::move(source));
    std::string out, buf(chunk, '\0');
    size_t maxLead = 0;
    while (size_t n = reverse.Read(buf.data(), chunk)) {
      out.append(buf.data(), n);
      maxLead = std::max(maxLead, counter->taken - out.size());
    }
    EXPECT_EQ(out, expected);
    // count + 256 ahead, plus 64-byte blocks to finish the longest value.
    EXPECT_LE(maxLead, chunk + 256 + 320 + 64);
  }
}

// The conversion written as plainly as possible: the first "<col " from
// where the last element ended, the first ">" after it, the first "</col>"
// after that; an element the text ends in stays as it is.
std::string PlainlyReversed(const std::string& text) {
  std::string out = text;
  size_t at = 0;
  for (;;) {
    size_t start = text.find("<col ", at);
    if (start == std::string::npos) break;
    size_t tagEnd = text.find('>', start + 1);
    if (tagEnd == std::string::npos) break;
    if (text[tagEnd - 1] == '/') {
      at = tagEnd + 1;
      continue;
    }
    size_t close = text.find("</col>", tagEnd + 1);
    if (close == std::string::npos) break;
    std::vector<std::string> units;
    for (size_t i = tagEnd + 1; i < close;) {
      size_t length = 1;
      for (const char* entity : {"&amp;", "&quot;", "&apos;", "&gt;", "&lt;"}) {
        if (text.compare(i, std::strlen(entity), entity) == 0 && i + std::strlen(entity) <= close) {
          length = std::strlen(entity);
        }
      }
      units.push_back(text.substr(i, length));
      i += length;
    }
    size_t put = tagEnd + 1;
    for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
      out.replace(put, unit->size(), *unit);
      put += unit->size();
    }
    at = close + 6;
  }
  return out;
}

// Random texts of the pieces data files are made of, and of pieces they
// should not hold but might: tags inside values, stray ">" and "&", values
// longer than a block, elements that never end.
std::string RandomText(std::mt19937& random, size_t pieces) {
  static const char* const kPieces[] = {
      "<col id=\"1\">", "<col id=\"22\">", "<col id=\"5\"/>", "</col>", "<line id=\"7\">", "</line>\r\n",
      "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&", "&am", ">", "<", "<b>", "</b>", "<col",
      "\xC7\xED\xE0\xF7", "12345.67", "x", "y"};
  std::string text;
  for (size_t i = 0; i < pieces; ++i) {
    size_t kind = random() % (std::size(kPieces) + 1);
    if (kind == std::size(kPieces)) {
      text.append(random() % 150, static_cast<char>('a' + random() % 26));
    } else {
      text += kPieces[kind];
    }
  }
  return text;
}

// Whatever the text, the scanner (either of them), the read sizes and the
// write pieces, the stream gives what the plain conversion gives.
TEST(ReverseStream, AgreesWithThePlainConversion) {
  std::mt19937 random(20261213);
  for (bool basic : {false, true}) {
    UseBasicReverseScan(basic);
    for (int round = 0; round < 300; ++round) {
      std::string text = RandomText(random, 1 + random() % 400);
      std::string expected = PlainlyReversed(text);
      size_t chunk = std::vector<size_t>{1, 3, 17, 64, 300, 4096, 70000}[round % 7];
      SCOPED_TRACE(::testing::Message() << "basic " << basic << ", round " << round << ", chunk " << chunk);
      TReverseStream reverse(std::make_unique<TStringStream>(text));
      std::string read, buf(chunk, '\0');
      while (size_t n = reverse.Read(buf.data(), chunk)) read.append(buf.data(), n);
      ASSERT_EQ(read, expected) << text;

      auto target = std::make_unique<TStringStream>();
      TStringStream* written = target.get();
      TReverseStream writer(std::move(target));
      for (size_t at = 0; at < text.size(); at += chunk) writer.WriteString(std::string_view(text).substr(at, chunk));
      writer.Finish();
      ASSERT_EQ(written->Data(), expected) << text;
    }
  }
  UseBasicReverseScan(false);
}

TEST(ReverseStream, WritesConvertCompleteElementsOnce) {
  const std::string doc = Document(200);
  const std::string expected = ReverseColValues(doc);
  for (size_t piece : {1u, 7u, 100u, 100000u}) {
    SCOPED_TRACE(piece);
    auto target = std::make_unique<TStringStream>();
    TStringStream* out = target.get();
    {
      TReverseStream reverse(std::move(target));
      for (size_t at = 0; at < doc.size(); at += piece) reverse.WriteString(std::string_view(doc).substr(at, piece));
      // Only whole elements have gone out so far, and never much more than one is held.
      EXPECT_LE(doc.size() - out->Data().size(), 400u);
      reverse.Finish();
      EXPECT_EQ(out->Data(), expected);
    }
  }
}

TEST(ReverseStream, ElementSplitAcrossWritesIsConvertedWhenItsEndArrives) {
  auto target = std::make_unique<TStringStream>();
  TStringStream* out = target.get();
  TReverseStream reverse(std::move(target));
  reverse.WriteString("<a><col n=\"1\">ab");
  EXPECT_EQ(out->Data(), "<a>");
  reverse.WriteString("c</col><b>");
  EXPECT_EQ(out->Data(), "<a><col n=\"1\">cba</col>");
  reverse.WriteString("<col n=\"2\">unfinished");
  reverse.Finish();
  EXPECT_EQ(out->Data(), "<a><col n=\"1\">cba</col><b><col n=\"2\">unfinished");
}

}  // namespace
}  // namespace vexa
