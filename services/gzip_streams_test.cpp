#include "services/gzip_streams.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include "services/test_support.h"

namespace vexa {
namespace {

std::string Gzip(const std::string& text) {
  auto out = std::make_unique<TStringStream>();
  TStringStream* raw = out.get();
  TGzippedStream gz(std::move(out));
  gz.WriteString(text);
  EXPECT_EQ(gz.Position(), static_cast<int64_t>(text.size()));
  gz.Finish();
  return raw->Data();
}

std::string Gunzip(const std::string& data, size_t chunk = 65536) {
  TUngzippedStream gz(std::make_unique<TStringStream>(data));
  std::string out;
  std::string buf(chunk, '\0');
  while (size_t n = gz.Read(buf.data(), buf.size())) out.append(buf.data(), n);
  EXPECT_EQ(gz.Position(), static_cast<int64_t>(out.size()));
  return out;
}

std::string Sample() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "<col id=\"" + std::to_string(i) + "\">значение " + std::to_string(i * 7) + "</col>\n";
  return s;
}

TEST(GzipStreams, ReadableByZlibsGzipReaderAndBack) {
  std::string dir = testing::FreshFolder("gzip-zlib");
  std::string text = Sample();
  testing::WriteFile(dir + "/ours.gz", Gzip(text));
  gzFile f = gzopen((dir + "/ours.gz").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string back(text.size() + 10, '\0');
  int n = gzread(f, back.data(), static_cast<unsigned>(back.size()));
  gzclose(f);
  ASSERT_EQ(n, static_cast<int>(text.size()));
  back.resize(n);
  EXPECT_EQ(back, text);

  gzFile w = gzopen((dir + "/theirs.gz").c_str(), "wb9");
  gzwrite(w, text.data(), static_cast<unsigned>(text.size()));
  gzclose(w);
  EXPECT_EQ(Gunzip(testing::ReadFile(dir + "/theirs.gz"), 7), text);
}

TEST(GzipStreams, ReaderBehavesLikeZlibsGzipReader) {
  std::string a = Gzip("first "), b = Gzip("second");
  EXPECT_EQ(Gunzip(a + b), "first second");         // members one after another
  EXPECT_EQ(Gunzip(a + "trailing junk"), "first "); // junk after a member ignored
  EXPECT_EQ(Gunzip("plain text"), "plain text");     // not gzip: passed through
  EXPECT_EQ(Gunzip(""), "");
  EXPECT_EQ(Gunzip(Gzip("")), "");
}

TEST(GzipStreams, DamagedDataGivesZlibsMessage) {
  std::string good = Gzip(Sample());
  struct Case {
    std::string data;
    const char* message;
  } cases[] = {
      {good.substr(0, good.size() / 2), "unexpected end of file"},
      {good.substr(0, good.size() - 4), "unexpected end of file"},
      {good.substr(0, 12), "unexpected end of file"},
  };
  std::string badCrc = good;
  badCrc[badCrc.size() - 6] ^= 0x55;
  std::string badBlock = good;
  badBlock[10] = static_cast<char>(0xff);
  for (const Case& c : cases) {
    try {
      Gunzip(c.data);
      ADD_FAILURE() << "no error";
    } catch (const EStreamError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  try {
    Gunzip(badCrc);
    ADD_FAILURE() << "no error";
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "incorrect data check");
  }
  EXPECT_THROW(Gunzip(badBlock), EStreamError);
}

TEST(GzipStreams, CannotSeekButTellPosition) {
  TGzippedStream gz(std::make_unique<TStringStream>());
  gz.WriteString("abc");
  EXPECT_EQ(gz.Seek(3, SeekOrigin::Begin), 3);
  EXPECT_THROW(gz.Seek(0, SeekOrigin::Begin), EStreamError);
  EXPECT_THROW(gz.Read(nullptr, 1), EStreamError);
}

}  // namespace
}  // namespace vexa
