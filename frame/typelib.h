#pragma once
// The type library: one static table describing every automation class and
// dispatch interface the scripts can reach: member names, dispids, kinds,
// parameter names and types, optional flags and defaults. Dispatch resolves
// names and converts arguments through it, so an object body never sees an
// argument of the wrong type or a missing optional one.
//
// The tables are built once, on first use, and never change; pointers and
// references into them stay valid until the process ends. Lookups by name
// ignore case, as automation names do.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/variant.h"

namespace vexa {

// Parameter and result types an automation member may declare.
enum class ParamType {
  None,      // no result
  String,    // text
  Int,       // 32-bit signed integer
  Bool,      // Boolean (true is -1 when read as a number)
  Dispatch,  // an object or a script function (may be null)
  Unknown,   // an object, a stream or a script function (may be null)
  Variant,   // any value, unconverted
  Enum,      // a 32-bit value of the enumeration the member names
};
const char* ParamTypeName(ParamType type);

enum class MemberKind { Method, PropertyGet, PropertyPut };

struct ParamInfo {
  std::string name;
  ParamType type = ParamType::String;
  bool optional = false;
  // The value an omitted optional argument takes. Empty for an optional
  // VARIANT without a default (the body sees an Empty variant).
  Variant defaultValue;
};

struct MemberInfo {
  int32_t dispid = 0;
  std::string name;
  MemberKind kind = MemberKind::Method;
  ParamType result = ParamType::None;
  std::vector<ParamInfo> params;  // a property put has one: the new value
  std::string enumName;           // for ParamType::Enum results and values
  std::string doc;
};

struct InterfaceInfo {
  std::string name;  // "IvexaStorage"
  std::string guid;  // registry form with braces
  std::string doc;   // "Dispatch interface for vexaStorage Object"
  std::vector<MemberInfo> members;

  // The dispid of a member name, without regard to case; -1 when unknown.
  int32_t FindDispId(std::string_view name) const;
  // The member with that dispid serving a call of that kind: a method or a
  // property read for a call or a read, a property write for a write.
  // nullptr when there is none.
  const MemberInfo* FindMember(int32_t dispid, MemberKind kind) const;
  // Any member with that dispid (the read of a property first).
  const MemberInfo* FindAny(int32_t dispid) const;
  // Members counted as the library counts them (a property's read and
  // write separately).
  size_t MemberCount() const { return members.size(); }
};

struct ClassInfo {
  std::string name;    // coclass name, "vexaStorage"
  std::string guid;    // the class identifier
  std::string doc;     // "vexaStorage Object"
  std::string progId;  // "vexaReports.vexaStorage", the source of errors
  const InterfaceInfo* iface = nullptr;  // the default dispatch interface
};

struct EnumInfo {
  std::string name;
  std::string guid;
  std::vector<std::pair<std::string, int32_t>> values;
};

struct TypeLibrary {
  std::string name;
  std::string guid;
  std::string helpString;
  int majorVersion = 1;
  int minorVersion = 0;
  int lcid = 0;
  // Node-based storage: ClassInfo points into `interfaces`.
  std::vector<const InterfaceInfo*> interfaces;
  std::vector<ClassInfo> classes;
  std::vector<EnumInfo> enums;

  const ClassInfo* FindClass(std::string_view name) const;
  const InterfaceInfo* FindInterface(std::string_view name) const;
  const EnumInfo* FindEnum(std::string_view name) const;
};

// The library "vexaReports" with every class of the program.
const TypeLibrary& VexaReportsLibrary();

// Building blocks for declaring interfaces (used by the library's table and
// by test classes that describe their own interface).
namespace typelib {
ParamInfo Arg(std::string name, ParamType type);
ParamInfo Opt(std::string name, ParamType type, Variant defaultValue);
MemberInfo Method(int32_t dispid, std::string name, ParamType result,
                  std::vector<ParamInfo> params = {});
// Appends the read and the write of a property to `out`.
void Property(std::vector<MemberInfo>& out, int32_t dispid, std::string name, ParamType type);
MemberInfo PropertyGet(int32_t dispid, std::string name, ParamType type);
MemberInfo PropertyPut(int32_t dispid, std::string name, ParamType type);
// An interface whose documentation follows the library's rule for class
// `className`.
InterfaceInfo Interface(std::string name, std::string guid, std::string_view className,
                        std::vector<MemberInfo> members);
ClassInfo Class(std::string_view libraryName, std::string name, std::string guid,
                const InterfaceInfo* iface);
}  // namespace typelib

}  // namespace vexa
