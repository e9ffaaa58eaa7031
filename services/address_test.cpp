/*
 * Tests the address layer through its public functions. The parse table checks every TAddress
 * field for each address form, and the codec test pins exact encodings. The stream tests write and
 * then read real files in fresh folders, including gzip on disk and the addresses that must give
 * no stream. The last test covers TVexaStream, which writes only on Finish and yields nothing from
 * an address that fails.
 */
#include "services/address.h"

#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "base/testing/test_files.h"
#include "services/vexa_stream.h"

namespace vexa {
namespace {

using testing::FreshFolder;
using testing::ReadFile;
using testing::WriteFile;

struct ParseCase {
  const char* address;
  bool zipped;
  const char* scheme;
  const char* login;
  const char* password;
  const char* host;
  const char* path;
};

TEST(Address, PartsFollowTheAddressRules) {
  // Local paths keep or gain a leading "/" as written, while remote paths lose theirs. Backslashes
  // change only in local and compiled-help parts, so vexafs keeps "x\\y". "://" gets no scheme and
  // stays a plain local path.
  const ParseCase cases[] = {
      {"/data/f.xml", false, "", "", "", "", "/data/f.xml"},
      {"data\\sub\\f.xml", false, "", "", "", "", "data/sub/f.xml"},
      {"file:///data/f.xml", false, "file", "", "", "", "/data/f.xml"},
      {"file_zip:///data/f.gz", true, "file", "", "", "", "/data/f.gz"},
      {"http://srv/data/f.xml", false, "http", "", "", "srv", "data/f.xml"},
      {"http://ann:se:cret@srv:81/a/b", false, "http", "ann", "se:cret", "srv:81", "a/b"},
      {"vexafs://ann@srv/reports/f.xml", false, "vexafs", "ann", "", "srv", "reports/f.xml"},
      {"vexafs://srv:9000\\x\\y", false, "vexafs", "", "", "srv:9000", "x\\y"},
      {"VEXAFS_ZIP://srv/f.xml.gz", true, "vexafs", "", "", "srv", "f.xml.gz"},
      {"vexafs://srv", false, "vexafs", "", "", "srv", ""},
      // An "@" after the host belongs to the path, not to credentials.
      {"http://srv/mail@home.xml", false, "http", "", "", "srv", "mail@home.xml"},
      {"ftp://srv/x", false, "ftp", "", "", "srv", "x"},
      {"mk:@MSITStore:/app/forms%20a.chm::/t/a+b.xml", false, "its", "", "", "/app/forms a.chm", "/t/a b.xml"},
      {"mk:@MSITStore:C:\\app\\f.chm::/t/a.xml", false, "its", "", "", "C:/app/f.chm", "/t/a.xml"},
      {"", false, "", "", "", "", ""},
      {"://", false, "", "", "", "", "://"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.address);
    TAddress a = ParseAddress(c.address);
    EXPECT_EQ(a.zipped, c.zipped);
    EXPECT_EQ(a.scheme, c.scheme);
    EXPECT_EQ(a.login, c.login);
    EXPECT_EQ(a.password, c.password);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.path, c.path);
  }
}

TEST(Address, UrlEncodeAndPercentDecode) {
  // The UTF-8 bytes D0 B0 come out as %D0%B0, and "-", "/" and "%" are escaped along with them.
  EXPECT_EQ(UrlEncode("Az09._ -/%\xD0\xB0"), "Az09._+%2D%2F%25%D0%B0");
  EXPECT_EQ(UrlEncode(""), "");
  // Both hex cases decode, while "%zz" and the trailing "%4" are copied unchanged.
  EXPECT_EQ(PercentDecode("a%2fb%2Fc+d%zz%4"), "a/b/c d%zz%4");
}

TEST(Address, LocalWriteThenReadRoundTrip) {
  std::string dir = FreshFolder("address-local");
  std::string path = dir + "/new/sub/f.xml";
  for (std::string address : {path, "file://" + path}) {
    SCOPED_TRACE(address);
    TStreamPtr w = OpenWriteStream(address);
    ASSERT_TRUE(w);
    w->WriteString("<a>" + address + "</a>");
    w->Finish();
    TStreamPtr r = OpenReadStream(address);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ReadAll(), "<a>" + address + "</a>");
  }
}

TEST(Address, ZippedLocalFileIsGzipOnDisk) {
  std::string dir = FreshFolder("address-zip");
  std::string text(10000, 'x');
  {
    TStreamPtr w = OpenWriteStream("file_zip://" + dir + "/f.gz");
    ASSERT_TRUE(w);
    // The stream is destroyed without Finish, so the end of this scope alone must complete the
    // gzip output for the read below to succeed.
    w->WriteString(text);
  }
  std::string raw = ReadFile(dir + "/f.gz");
  ASSERT_GE(raw.size(), 2u);
  // 0x1f is the first gzip magic byte, and 10000 identical bytes ending up under 200 shows the
  // data really was compressed.
  EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x1f);
  EXPECT_LT(raw.size(), 200u);
  TStreamPtr r = OpenReadStream("file_zip://" + dir + "/f.gz");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ReadAll(), text);
}

TEST(Address, WhatCannotBeOpenedGivesNoStream) {
  std::string dir = FreshFolder("address-none");
  WriteFile(dir + "/plain.txt", "x");
  // A missing file, a folder, an unknown scheme, an empty address, a missing container and a file
  // that is not a container each give nullptr.
  for (std::string address : {dir + "/missing.xml", dir, std::string("ftp://srv/x"), std::string(""),
                              std::string("mk:@MSITStore:") + dir + "/missing.chm::/a.xml",
                              std::string("mk:@MSITStore:") + dir + "/plain.txt::/a.xml"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(OpenReadStream(address), nullptr);
  }
  EXPECT_THROW(OpenReadStreamOrThrow(dir + "/missing.xml"), EStreamError);
  EXPECT_EQ(OpenWriteStream("mk:@MSITStore:/x.chm::/a.xml"), nullptr);
  EXPECT_EQ(OpenWriteStream("ftp://srv/x"), nullptr);
  // A folder cannot be made below a file.
  EXPECT_EQ(OpenWriteStream(dir + "/plain.txt/sub/f.xml"), nullptr);
}

TEST(VexaStream, WritesOnFinishAndHasNothingBehindAnAddressThatFails) {
  std::string dir = FreshFolder("vexa-stream");
  {
    TVexaStream w("file_zip://" + dir + "/d.xml.gz", true);
    ASSERT_TRUE(w.Opened());
    w.WriteString("<form/>");
    // Nothing exists on disk before Finish.
    EXPECT_FALSE(FileExists(dir + "/d.xml.gz"));
    w.Finish();
  }
  TVexaStream r("file_zip://" + dir + "/d.xml.gz", false);
  EXPECT_EQ(r.ReadAll(), "<form/>");
  TVexaStream missing(dir + "/missing.xml", false);
  EXPECT_FALSE(missing.Opened());
  char c;
  // A failed read stream reads zero bytes instead of throwing, while a failed write stream throws
  // on its first write.
  EXPECT_EQ(missing.Read(&c, 1), 0u);
  TVexaStream unwritable("mk:@MSITStore:/x.chm::/a.xml", true);
  EXPECT_FALSE(unwritable.Opened());
  EXPECT_THROW(unwritable.WriteString("x"), EStreamError);
}

}  // namespace
}  // namespace vexa
