/*
 * Exercises the storage and transfer objects through the automation layer as page scripts would,
 * then reads the results back through a separate TDataStorage or from the saved files.
 */
#include "data/vexaStorage.h"

#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "data/data_test_util.h"
#include "frame/object_factory.h"

namespace vexa {
namespace {

using testing_util::Fixture;
using testing_util::FreshFolder;
using testing_util::Slurp;

// Registers both classes before every creation, and fails the test when the factory does not
// return an object.
ObjectRef Create(const char* name) {
  RegisterDataAutomationClasses();
  Variant v = CreateAutomationObject(name);
  EXPECT_EQ(v.Type(), VarType::Object) << name;
  return v.AsObject();
}

TEST(StorageObject, LoadEditSaveReload) {
  std::string dir = FreshFolder("storage-object");
  // Class and form names are given in other letter cases on purpose: "VEXASTORAGE" and form "f"
  // must still match.
  ObjectRef st = Create("VEXASTORAGE");
  Invoke(*st, "loadForm", {"F", Fixture("wrapped.xml")});
  EXPECT_EQ(Invoke(*st, "getURL", {"f"}).AsString(), Fixture("wrapped.xml"));
  Invoke(*st, "setVal", {"F", "Branches", 0, "T", 1, 2, "new"});
  Invoke(*st, "changeCloneParam", {"F", "Branches", 1, "code", "99"});
  Invoke(*st, "changeCloneParam", {"F", "", 1, "inn", ""});
  Invoke(*st, "deleteTable", {"F", "L"});
  // Deleting a cloneset that does not exist must be harmless.
  Invoke(*st, "deleteCloneset", {"F", "nothing such"});
  Invoke(*st, "saveForm", {"F", dir + "out.xml", "", ""});
  EXPECT_EQ(Invoke(*st, "getURL", {"F"}).AsString(), dir + "out.xml");

  ObjectRef other = Create("vexaStorage");
  Invoke(*other, "loadForm", {"F", dir + "out.xml"});
  TDataStorage check;
  check.LoadForm("F", dir + "out.xml", 0, false);
  EXPECT_EQ(check.GetValue("F", "Branches", 1, "T", 1, 2), "new");
  EXPECT_EQ(check.GetValue("F", "Branches", 1, "T", 1, 1), "x");
  EXPECT_EQ(check.GetCloneParam("F", "Branches", 1, "code"), "99");
  EXPECT_EQ(check.GetCloneParam("F", "", 1, "inn"), "");
  EXPECT_EQ(check.GetTable("F", "", 1, "L"), nullptr);
  // The header read from the file keeps its escaped ampersand through the round trip.
  EXPECT_EQ(check.FormByName("F", 0, false)->XMLHeader, "<report kind=\"annual &amp; more\">");

  // The two objects hold independent copies.
  Invoke(*other, "clearForm", {"F"});
  // Clearing the second object's form must leave the first object's data intact, and that data
  // saves to the same bytes as before.
  EXPECT_EQ(Invoke(*other, "getURL", {"F"}).AsString(), "");
  Invoke(*st, "saveForm", {"F", dir + "again.xml", "", ""});
  EXPECT_EQ(Slurp(dir + "again.xml"), Slurp(dir + "out.xml"));
}

TEST(StorageObject, UnknownFormsAndReverse) {
  std::string dir = FreshFolder("storage-reverse");
  ObjectRef st = Create("vexaStorage");
  // Saving a form that was never loaded writes no file, and the other calls on it do nothing.
  Invoke(*st, "saveForm", {"never", dir + "never.xml", "", ""});
  EXPECT_FALSE(FileExists(dir + "never.xml"));
  Invoke(*st, "clearForm", {"never"});
  Invoke(*st, "deleteTable", {"never", "T"});
  EXPECT_EQ(Invoke(*st, "getURL", {"never"}).AsString(), "");

  Invoke(*st, "setVal", {"R", "", 1, "T", 1, 1, "abc"});
  // The final argument true stores cell text reversed; loading with the same flag turns it back.
  Invoke(*st, "saveForm", {"R", dir + "rev.xml", "", "", true});
  EXPECT_NE(Slurp(dir + "rev.xml").find(">cba<"), std::string::npos);
  ObjectRef back = Create("vexaStorage");
  Invoke(*back, "loadForm", {"R", dir + "rev.xml", true});
  Invoke(*back, "saveForm", {"R", dir + "plain.xml", "", ""});
  EXPECT_NE(Slurp(dir + "plain.xml").find(">abc<"), std::string::npos);

  // Saving into a folder that cannot be created must raise an AutomationError with a description.
  try {
    Invoke(*st, "saveForm", {"R", "/proc/no-such-folder/r.xml", "", ""});
    ADD_FAILURE() << "saving into /proc succeeded";
  } catch (const AutomationError& e) {
    EXPECT_FALSE(e.Description().empty());
  }
  // The object stays usable after an error.
  Invoke(*st, "saveForm", {"R", dir + "after.xml", "", ""});
  EXPECT_TRUE(FileExists(dir + "after.xml"));
}

TEST(TransferObject, TransfersWithHeaderAndFooter) {
  std::string dir = FreshFolder("transfer-object");
  ObjectRef tr = Create("vexaTransfer");
  // Property names match regardless of letter case as well.
  PutProperty(*tr, "XMLHEADER", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<pack>");
  PutProperty(*tr, "xmlFooter", "</pack>");
  EXPECT_EQ(GetProperty(*tr, "xmlFooter").AsString(), "</pack>");
  std::string t = Fixture("transfer/");
  Invoke(*tr, "transfer",
         {"F", t + "src.vrk", t + "src.xml", "31.12.2009", t + "dest.vrk", dir + "next.xml", "31.12.2010"});
  std::string file = Slurp(dir + "next.xml");
  // The header starts the file and is followed directly by the first form element; the footer ends
  // it.
  EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<pack><form id=\"F\">", 0), 0u);
  EXPECT_EQ(file.substr(file.size() - 7), "</pack>");
  TDataStorage s;
  s.LoadForm("F", dir + "next.xml", 0, false);
  EXPECT_EQ(s.GetValue("F", "", 1, "T", 1, 4), "123.5");
  // Consolidation takes its source files as one comma-separated text and adds their values.
  Invoke(*tr, "consolidate", {"F", t + "cons.vrk", "31.12.2009", t + "s1.xml," + t + "s2.xml", dir + "sum.xml"});
  s.LoadForm("S", dir + "sum.xml", 0, false);
  EXPECT_EQ(s.GetValue("S", "", 1, "T", 1, 1), "3.5");
}

}  // namespace
}  // namespace vexa
