/*
 * Checks the program's type library against fixed expectations. These cover the class list in
 * declaration order with each interface's member count and derived strings, the shape rules every
 * member keeps, and the defaults of chosen optional arguments. They also cover one enumeration and
 * the property that uses it, plus a few stored identifiers and the GUID parser. The Param helper
 * resolves a parameter through FindInterface, FindDispId and FindMember, so those lookups are
 * exercised as well.
 */
#include "frame/typelib.h"

#include <gtest/gtest.h>

#include <set>

#include "base/utf8.h"
#include "frame/com_base.h"

namespace vexa {
namespace {

const TypeLibrary& Lib() { return VexaReportsLibrary(); }

// The member name is matched without regard to case, but the parameter name must match exactly. A
// miss is recorded as a failure and a shared empty static ParamInfo is returned, so the caller's
// checks still run.
const ParamInfo& Param(std::string_view iface, std::string_view member, std::string_view param) {
  const InterfaceInfo* i = Lib().FindInterface(iface);
  EXPECT_NE(i, nullptr) << iface;
  const MemberInfo* m = i->FindMember(i->FindDispId(member), MemberKind::Method);
  EXPECT_NE(m, nullptr) << member;
  for (const ParamInfo& p : m->params)
    if (p.name == param) return p;
  ADD_FAILURE() << iface << "." << member << " has no " << param;
  static ParamInfo none;
  return none;
}

// Rows are compared with the library's classes by index, so a change in declaration order fails
// this test even when the contents match. The counts include a property's read and write
// separately.
TEST(TypeLibrary, DeclaresEveryClassWithItsMemberCount) {
  struct Row {
    const char* cls;
    const char* iface;
    size_t members;
  } rows[] = {
      // IvexaReport: the 47 published members and the extension goToCell.
      {"vexaReport", "IvexaReport", 48},     {"vexaTests", "IvexaTests", 21},
      {"vexaPrinting", "IvexaPrinting", 21}, {"vexaFormulas", "IvexaFormulas", 16},
      {"vexaBackups", "IvexaBackups", 4},    {"vexaTransfer", "IvexaTransfer", 6},
      {"vexaSigns", "IvexaSigns", 4},        {"vexaWindows", "IvexaWindows", 15},
      {"vexaFileSystem", "IvexaFileSystem", 25}, {"vexaStorage", "IvexaStorage", 8},
      {"vexaEmail", "IvexaEmail", 9},        {"vexaHTTP", "IvexaHTTP", 14},
      {"TVexaBrowser", "IVexaBrowser", 31},  {"VexaCompare", "IVexaCompare", 4},
  };
  // Stops on a count mismatch before the loop could index past the end of the library's classes.
  ASSERT_EQ(Lib().classes.size(), std::size(rows));
  for (size_t n = 0; n < std::size(rows); ++n) {
    const Row& r = rows[n];
    const ClassInfo& c = Lib().classes[n];
    EXPECT_EQ(c.name, r.cls);
    ASSERT_NE(c.iface, nullptr);
    EXPECT_EQ(c.iface->name, r.iface);
    EXPECT_EQ(c.iface->MemberCount(), r.members) << r.iface;
    EXPECT_EQ(c.doc, std::string(r.cls) + " Object");
    EXPECT_EQ(c.iface->doc, "Dispatch interface for " + std::string(r.cls) + " Object");
    EXPECT_EQ(c.progId, std::string("vexaReports.") + r.cls);
  }
  EXPECT_EQ(Lib().name, "vexaReports");
  EXPECT_EQ(Lib().helpString, "vexaReports Library");
  EXPECT_EQ(Lib().lcid, 1033);
}

// Walks every interface: its GUID must parse, dispids must start at 201, names must resolve to
// their own dispid in upper case, each write must have one parameter, and optional parameters must
// come after required ones with a default of their declared type.
TEST(TypeLibrary, MembersAreWellFormed) {
  std::set<std::string> guids{Lib().guid};
  for (const InterfaceInfo* i : Lib().interfaces) {
    EXPECT_TRUE(ParseGuid(i->guid)) << i->guid;
    guids.insert(i->guid);
    std::set<std::pair<int32_t, bool>> seen;
    for (const MemberInfo& m : i->members) {
      bool put = m.kind == MemberKind::PropertyPut;
      EXPECT_GE(m.dispid, 201) << i->name << "." << m.name;
      // The key pairs a dispid with whether the member is a write. A property's read and write may
      // share a dispid, but two methods, or two members on the same side, may not.
      EXPECT_TRUE(seen.insert({m.dispid, put}).second) << i->name << "." << m.name;
      // A name stands for one dispid only, whatever its case.
      EXPECT_EQ(i->FindDispId(Utf8Upper(m.name)), m.dispid) << i->name << "." << m.name;
      if (put) {
        ASSERT_EQ(m.params.size(), 1u);
      }
      bool optionalSeen = false;
      for (const ParamInfo& p : m.params) {
        // Optional parameters come last, and carry a default of their type.
        if (optionalSeen) {
          EXPECT_TRUE(p.optional) << i->name << "." << m.name << " " << p.name;
        }
        optionalSeen = optionalSeen || p.optional;
        // A Variant parameter may carry any default or none at all. Every other type falls through
        // to an integer default unless it is String or Bool, so Dispatch, Unknown and Enum expect
        // Int too.
        if (p.optional && p.type != ParamType::Variant) {
          VarType expected = p.type == ParamType::String ? VarType::String
                             : p.type == ParamType::Bool ? VarType::Bool
                                                         : VarType::Int;
          EXPECT_EQ(p.defaultValue.Type(), expected) << m.name << " " << p.name;
        }
      }
    }
  }
  for (const ClassInfo& c : Lib().classes) guids.insert(c.guid);
  // One library GUID plus one interface GUID and one class GUID per class; any shared value makes
  // the set smaller. With the 14 classes listed above, the set must hold 29 entries.
  EXPECT_EQ(guids.size(), 1 + 2 * Lib().classes.size());  // all distinct
}

// Spot-checks defaults across interfaces, including empty-string defaults and an optional Variant
// without one, whose default stays Empty.
TEST(TypeLibrary, CarriesTheDefaultsOfOptionalArguments) {
  struct Row {
    const char* iface;
    const char* member;
    const char* param;
    Variant value;
  } rows[] = {
      {"IVexaBrowser", "print", "aLeftMargin", Variant(10)},
      {"IVexaBrowser", "executeScript", "ALanguage", Variant("JavaScript")},
      {"IVexaBrowser", "selectFile", "AMasks", Variant("Все файлы|*.*")},
      {"IVexaBrowser", "AddMenuItem", "AEnabled", Variant(true)},
      {"IvexaReport", "AddMenuItem", "ALoadAfter", Variant(true)},
      {"IvexaReport", "AddMenuItem", "ASortAfter", Variant(false)},
      {"IvexaTests", "addWhen", "AEnable", Variant(1)},
      {"IvexaPrinting", "addTask", "AReverse", Variant(true)},
      {"IvexaFormulas", "loadData", "AReverse", Variant(false)},
      {"IvexaFormulas", "saveData", "AReverse", Variant(true)},
      {"IvexaStorage", "saveForm", "AReverse", Variant(false)},
      {"IvexaTransfer", "consolidate", "AFilePlace", Variant("")},
      {"IvexaWindows", "selectFolderDialog", "ACanCreate", Variant(true)},
      {"IvexaBackups", "needBackup", "AMask4", Variant("")},
      {"IVexaCompare", "loadFile", "ARevere", Variant(false)},
  };
  for (const Row& r : rows) {
    const ParamInfo& p = Param(r.iface, r.member, r.param);
    EXPECT_TRUE(p.optional) << r.member << " " << r.param;
    EXPECT_EQ(p.defaultValue, r.value) << r.member << " " << r.param;
  }
  EXPECT_FALSE(Param("IvexaStorage", "saveForm", "AXMLHeader").optional);
  const ParamInfo& params = Param("IVexaBrowser", "showModalDialog", "AParams");
  EXPECT_TRUE(params.optional);
  EXPECT_TRUE(params.defaultValue.IsEmpty());
}

TEST(TypeLibrary, DeclaresPageNumbersPosition) {
  // The lowercase name shows that enumeration lookup ignores case.
  const EnumInfo* e = Lib().FindEnum("pagenumbersposition");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->guid, "{4FD3B66A-1E64-4171-82FE-F0E69FA1B658}");
  ASSERT_EQ(e->values.size(), 7u);
  EXPECT_EQ(e->values.back(), (std::pair<std::string, int32_t>{"pnBottomRight", 6}));
  const InterfaceInfo* printing = Lib().FindInterface("IvexaPrinting");
  // Dispid 209 of IvexaPrinting is a property whose read returns the enumeration and whose write
  // takes it; only the read carries enumName here.
  const MemberInfo* get = printing->FindMember(209, MemberKind::PropertyGet);
  const MemberInfo* put = printing->FindMember(209, MemberKind::PropertyPut);
  ASSERT_TRUE(get && put);
  EXPECT_EQ(get->result, ParamType::Enum);
  EXPECT_EQ(put->params[0].type, ParamType::Enum);
  EXPECT_EQ(get->enumName, "PageNumbersPosition");
}

TEST(TypeLibrary, KeepsTheGivenIdentifiers) {
  // Identifiers are stored exactly as declared, upper case inside braces.
  EXPECT_EQ(Lib().FindClass("VEXAFORMULAS")->guid, "{5EA54694-28A3-4060-9E31-EB5C977AF72C}");
  EXPECT_EQ(Lib().FindInterface("IvexaTests")->guid, "{4C5DAE05-2B9E-4E1F-8F05-05F66677FFED}");
  EXPECT_EQ(Lib().FindClass("vexaStorage")->guid, "{BB8E8C49-92FF-4750-B450-E517FA971856}");
  EXPECT_EQ(Lib().FindInterface("IvexaPrinting")->guid, "{EE04B5E2-9240-4AA5-8A35-3132586237D4}");
  // The parser accepts surrounding spaces and lower case, and FormatGuid writes the upper-case
  // braced form.
  auto g = ParseGuid(" {5ea54694-28a3-4060-9e31-eb5c977af72c} ");
  ASSERT_TRUE(g);
  EXPECT_EQ(FormatGuid(*g), "{5EA54694-28A3-4060-9E31-EB5C977AF72C}");
  // A last group one digit short is rejected, and so is a value without braces.
  EXPECT_FALSE(ParseGuid("{5EA54694-28A3-4060-9E31-EB5C977AF72}"));
  EXPECT_FALSE(ParseGuid("5EA54694-28A3-4060-9E31-EB5C977AF72C"));
}

}  // namespace
}  // namespace vexa
