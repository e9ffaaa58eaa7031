/*
 * Checks the reader's event contract by logging events as compact text. It covers trimming, where
 * text is collected, silent and strict faults, handler exceptions and two encodings. It also
 * checks that memory stays flat on a generated 100 MiB document.
 */
#include "base/xml_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "base/cp1251.h"
#include "base/testing/sanitizers.h"

namespace vexa {
namespace {

// Records events as compact text: "<name a=v>", "'text'", "</name>", "$".
struct Recorder : IXmlEventHandler {
  std::string log;
  void StartElement(const std::string& name, const XmlAttributes& attrs) override {
    log += "<" + name;
    for (const auto& a : attrs.items) log += " " + a.name + "=" + a.value;
    log += ">";
  }
  void Text(const std::string& text) override { log += "'" + text + "'"; }
  void EndElement(const std::string& name) override { log += "</" + name + ">"; }
  void EndDocument() override { log += "$"; }
};

TEST(XmlReader, DeliversTrimmedTextBeforeTheEndTag) {
  Recorder r;
  // The attribute " 7 " trims to 7, and "  a b  " trims to "a b" with its inner space kept.
  ASSERT_TRUE(ReadXmlString(R"(<col id=" 7 ">  a b  </col>)", r).ok);
  EXPECT_EQ(r.log, "<col id=7>'a b'</col>$");
}

TEST(XmlReader, TextIsCollectedFromTheLatestTag) {
  Recorder r;
  // Text before a start tag is discarded; text after an end tag reaches the
  // parent's end (trimmed, here empty); an element without text gets no text event.
  ReadXmlString("<a>lost<b>x</b>  <c/>tail </a><!-- c --><?pi x?>", r);
  EXPECT_EQ(r.log, "<a><b>'x'</b><c></c>'tail'</a>$");
}

TEST(XmlReader, StopsQuietlyAtMalformedInputKeepingEarlierEvents) {
  Recorder r;
  XmlReadResult res = ReadXmlString("<a><b>1</b><c>2</a>", r);
  EXPECT_FALSE(res.ok);
  // The mismatched </a> fails before c's end, so its text "2" is never delivered, yet EndDocument
  // ("$") still is.
  EXPECT_EQ(r.log, "<a><b>'1'</b><c>$");
  EXPECT_FALSE(res.error.empty());
}

TEST(XmlReader, StrictModeReportsTheFault) {
  Recorder r;
  // Strict mode raises the file-open fault as the stream's own error type, not as a parse error.
  EXPECT_THROW(ReadXmlString("<a><b></a>", r, XmlErrors::Throw), EXmlParseError);
  EXPECT_THROW(ReadXmlFile("/nonexistent/file.xml", r, XmlErrors::Throw), EStreamError);
  Recorder quiet;
  EXPECT_FALSE(ReadXmlFile("/nonexistent/file.xml", quiet).ok);
  // Silent mode still delivers EndDocument for a file that never opened.
  EXPECT_EQ(quiet.log, "$");
}

TEST(XmlReader, HandlerExceptionsPropagate) {
  struct Thrower : Recorder {
    void StartElement(const std::string& n, const XmlAttributes& a) override {
      if (n == "stop") throw std::runtime_error("stopped here");
      Recorder::StartElement(n, a);
    }
  } t;
  // Silent mode is the default here, and the handler's exception still comes through unchanged.
  EXPECT_THROW(ReadXmlString("<a><stop/></a>", t), std::runtime_error);
}

TEST(XmlReader, ReadsWindows1251AndUtf8) {
  Recorder r;
  std::string doc = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><t n=\"\xC8\xEC\xFF\">\xD2\xE5\xEA\xF1\xF2 \xA8</t>";
  ASSERT_TRUE(ReadXmlString(doc, r).ok);
  // The document's windows-1251 bytes come out as UTF-8 through the reader's unknown-encoding map.
  EXPECT_EQ(r.log, "<t n=Имя>'Текст Ё'</t>$");
  Recorder u;
  ASSERT_TRUE(ReadXmlString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>Ёж</t>", u).ok);
  EXPECT_EQ(u.log, "<t>'Ёж'</t>$");
}

// A document of `size` bytes generated block by block, never held whole.
class GeneratedXml : public TStream {
 public:
  explicit GeneratedXml(int64_t size) : left_(size) {}
  // Fills the whole request from successive pieces and returns fewer bytes only at the end, then
  // 0, which is what ends ReadXml.
  size_t Read(void* buffer, size_t count) override {
    char* out = static_cast<char*>(buffer);
    size_t n = 0;
    while (n < count) {
      if (pending_.empty()) {
        if (!opened_) {
          pending_ = "<form id=\"f\">";
          opened_ = true;
        } else if (left_ > 0) {
          pending_ = "<line id=\"" + std::to_string(++line_) + "\"><col id=\"1\">value</col></line>\r\n";
          // left_ falls after each line is made, so the last line may carry the document past size
          // by less than one line.
          left_ -= static_cast<int64_t>(pending_.size());
        } else if (!closed_) {
          pending_ = "</form>";
          closed_ = true;
        } else {
          break;
        }
      }
      size_t k = std::min(count - n, pending_.size());
      std::copy_n(pending_.data(), k, out + n);
      pending_.erase(0, k);
      n += k;
    }
    return n;
  }
  // Public so the test can compare the number of lines made with the number of texts seen.
  int64_t line_ = 0;

 private:
  int64_t left_;
  std::string pending_;
  bool opened_ = false, closed_ = false;
};

// ru_maxrss is the peak resident size, in kilobytes on Linux, so a difference measures growth of
// the peak.
long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(XmlReader, HundredMegabytesWithFlatMemory) {
  struct Counter : IXmlEventHandler {
    int64_t cols = 0;
    void StartElement(const std::string&, const XmlAttributes&) override {}
    void Text(const std::string& t) override { cols += t == "value"; }
    void EndElement(const std::string&) override {}
  } c;
  GeneratedXml doc(100ll * 1024 * 1024);
  long before = MaxRssKb();
  ASSERT_TRUE(ReadXml(doc, c).ok);
  // Each generated line holds one col with "value", so both counts must match. With a seven-digit
  // id a line is about 51 bytes, so 100 MiB gives about two million lines.
  EXPECT_EQ(c.cols, doc.line_);
  EXPECT_GT(doc.line_, 1000000);
#if VEXA_ADDRESS_SANITIZER
  // The address sanitizer keeps freed blocks in quarantine, so the resident
  // size says nothing about the reader there.
  (void)before;
#else
  EXPECT_LT(MaxRssKb() - before, 16 * 1024) << "reading grew the process by more than 16 MB";
#endif
}

}  // namespace
}  // namespace vexa
