/*
 * Tests the script file system object through name lookup and dispatch, and the lifetime of the
 * shared instance and its open streams.
 */
#include "services/vexaFileSystem.h"

#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "base/testing/test_files.h"
#include "frame/dispatch_error.h"
#include "frame/object_factory.h"

namespace vexa {
namespace {

TEST(vexaFileSystem, MembersThroughDispatch) {
  std::string dir = testing::FreshFolder("fs-object");
  testing::WriteFile(dir + "/data/f.xml", "<form><col n=\"1\">abc</col></form>");
  RegisterServicesAutomationClasses();
  // The name is upper case, so the test expects the factory to match class names without regard to
  // case.
  Variant created = CreateAutomationObject("VEXAFILESYSTEM");
  ASSERT_EQ(created.Type(), VarType::Object);
  AutomationObject& fs = *created.AsObject();

  Variant dom = Invoke(fs, "getXML", {dir + "/data/f.xml"});
  ASSERT_EQ(dom.Type(), VarType::Xml);
  EXPECT_NE(dom.AsXml().xml.find("<col n=\"1\">abc</col>"), std::string::npos);
  EXPECT_TRUE(Invoke(fs, "getXML", {dir + "/missing.xml"}).IsNull());
  // A scheme the member does not serve gives an empty variant, while a missing file gives a null
  // one.
  EXPECT_TRUE(Invoke(fs, "getFilesXML", {"ftp://srv/*"}).IsEmpty());

  EXPECT_TRUE(Invoke(fs, "putXML", {dom, dir + "/out.xml", true}).AsBool());
  EXPECT_NE(testing::ReadFile(dir + "/out.xml").find("<col n=\"1\">cba</col>"), std::string::npos);
  // A null document is accepted and still writes a document file.
  EXPECT_TRUE(Invoke(fs, "putXML", {Variant::Null(), dir + "/empty.xml"}).AsBool());
  EXPECT_NE(testing::ReadFile(dir + "/empty.xml").find("<tarmilon></tarmilon>"), std::string::npos);
  Variant fresh = Invoke(fs, "createDOM", {"report"});
  ASSERT_EQ(fresh.Type(), VarType::Xml);
  EXPECT_NE(fresh.AsXml().xml.find("<report/>"), std::string::npos);

  Variant files = Invoke(fs, "getFilesXML", {dir + "/*/*.xml"});
  ASSERT_EQ(files.Type(), VarType::Xml);
  EXPECT_NE(files.AsXml().xml.find(dir + "/data/f.xml"), std::string::npos);

  Variant stream = Invoke(fs, "getStream", {dir + "/data/f.xml"});
  ASSERT_EQ(stream.Type(), VarType::Stream);
  EXPECT_EQ(stream.AsStream()->ReadAll(), testing::ReadFile(dir + "/data/f.xml"));
  EXPECT_TRUE(Invoke(fs, "getStream", {dir + "/missing"}).IsNull());

  // The file written above is 33 bytes: <form> 6, <col n="1"> 11, abc 3, </col> 6, </form> 7.
  EXPECT_EQ(Invoke(fs, "getSize", {dir + "/data/f.xml"}).AsInt(), 33);
  EXPECT_EQ(Invoke(fs, "getMd5", {dir + "/missing"}).AsString(), "0");
  int32_t h = Invoke(fs, "getReadStream", {dir + "/data/f.xml"}).AsInt();
  EXPECT_EQ(Invoke(fs, "read", {h, 5}).AsString(), "<form");
  Invoke(fs, "closeStream", {h});
  try {
    // A closed handle must fail with an AutomationError whose description says not open.
    Invoke(fs, "read", {h, 5});
    ADD_FAILURE() << "reading a closed stream succeeded";
  } catch (const AutomationError& e) {
    EXPECT_NE(e.Description().find("not open"), std::string::npos);
  }
  // The object stays usable after an error.
  EXPECT_EQ(Invoke(fs, "getString", {dir + "/data/f.xml"}).AsString(), testing::ReadFile(dir + "/data/f.xml"));
}

// Streams a script leaves open stay open until the object goes, and are
// completed then.
TEST(vexaFileSystem, SharedInstanceFinishesLeftStreamsWhenReleased) {
  std::string dir = testing::FreshFolder("fs-shared");
  TvexaFileSystem& shared = SharedFileSystem();
  EXPECT_EQ(&shared, &SharedFileSystem());
  int32_t h = shared.Core().getWriteStream(dir + "/left.txt");
  shared.Core().write(h, "left open");
  // The written text is not on disk while the stream is open, so only finishing the stream creates
  // the file.
  EXPECT_FALSE(FileExists(dir + "/left.txt"));
  ReleaseSharedFileSystem();
  EXPECT_EQ(testing::ReadFile(dir + "/left.txt"), "left open");
  // The call after a release creates a fresh instance, which holds no streams.
  EXPECT_EQ(SharedFileSystem().Core().OpenStreams(), 0u);
  // Released again so no shared instance outlives this test.
  ReleaseSharedFileSystem();
}

}  // namespace
}  // namespace vexa
