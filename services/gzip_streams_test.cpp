#include "services/gzip_streams.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include "base/testing/test_files.h"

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

// Hands out at most `step` bytes per read, so that headers and trailers
// straddle the reader's input buffer fills.
class TrickleStream : public TStringStream {
 public:
  TrickleStream(std::string data, size_t step) : TStringStream(std::move(data)), step_(step) {}
  size_t Read(void* buffer, size_t count) override { return TStringStream::Read(buffer, std::min(count, step_)); }

 private:
  size_t step_;
};

std::string GunzipTrickling(const std::string& data, size_t step) {
  TUngzippedStream gz(std::make_unique<TrickleStream>(data, step));
  return gz.ReadAll();
}

// The trailer of each member is checked wherever its bytes arrive, and a
// wrong length is told apart from a wrong CRC.
TEST(GzipStreams, TrailerIsCheckedWhateverTheInputPieces) {
  std::string text = Sample();
  std::string twoMembers = Gzip(text) + Gzip("tail");
  for (size_t step : {1u, 3u, 7u, 8u, 4093u}) {
    SCOPED_TRACE(step);
    EXPECT_EQ(GunzipTrickling(twoMembers, step), text + "tail");
  }
  std::string badLength = Gzip(text);
  badLength[badLength.size() - 3] ^= 0x01;
  std::string badCrcSecond = twoMembers;
  badCrcSecond[badCrcSecond.size() - 8] ^= 0x80;
  struct Case {
    const std::string& data;
    const char* message;
  } cases[] = {{badLength, "incorrect length check"}, {badCrcSecond, "incorrect data check"}};
  for (const Case& c : cases) {
    for (size_t step : {1u, 65536u}) {
      try {
        GunzipTrickling(c.data, step);
        ADD_FAILURE() << c.message << " not reported";
      } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
}

// A member whose header carries a CRC of its own (zlib's writer never sets
// one) is read, and a damaged header CRC gives zlib's message.
TEST(GzipStreams, HeaderWithItsOwnCrc) {
  std::string plain = Gzip("header crc");
  std::string withCrc = plain.substr(0, 10);
  withCrc[3] = static_cast<char>(withCrc[3] | 0x02);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(withCrc.data()), 10);
  withCrc += static_cast<char>(crc & 0xff);
  withCrc += static_cast<char>((crc >> 8) & 0xff);
  withCrc += plain.substr(10);
  EXPECT_EQ(Gunzip(withCrc), "header crc");
  std::string damaged = withCrc;
  damaged[10] ^= 0x01;
  try {
    Gunzip(damaged);
    ADD_FAILURE() << "no error";
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "header crc mismatch");
  }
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
