/*
 * Implements the lookups over the static type tables and the builders that declare those tables.
 * Each lookup scans its list in order, compares names with SameText and returns the first match,
 * so a later duplicate name is never found. PropertyGet and PropertyPut both start from Method and
 * then change the kind, and Property appends both of them under one dispid.
 */
#include "frame/typelib.h"

#include "base/utf8.h"

namespace vexa {

// The final return covers a value outside the enumeration, which no case handles.
const char* ParamTypeName(ParamType type) {
  switch (type) {
    case ParamType::None: return "none";
    case ParamType::String: return "string";
    case ParamType::Int: return "integer";
    case ParamType::Bool: return "Boolean";
    case ParamType::Dispatch: return "IDispatch";
    case ParamType::Unknown: return "IUnknown";
    case ParamType::Variant: return "VARIANT";
    case ParamType::Enum: return "enumeration";
  }
  return "?";
}

// Returns the dispid of the first member with that name; a property's read and write share one
// dispid, so whichever comes first answers.
int32_t InterfaceInfo::FindDispId(std::string_view memberName) const {
  for (const MemberInfo& m : members)
    if (SameText(m.name, memberName)) return m.dispid;
  return -1;
}

// A method and a property read both count as "not a write", so a Method or PropertyGet request
// matches either, and only a PropertyPut request matches a write. With Caption declared at 202 as
// read then write, FindMember(202, Method) returns the read.
const MemberInfo* InterfaceInfo::FindMember(int32_t dispid, MemberKind kind) const {
  for (const MemberInfo& m : members) {
    if (m.dispid != dispid) continue;
    bool isWrite = m.kind == MemberKind::PropertyPut;
    if (isWrite == (kind == MemberKind::PropertyPut)) return &m;
  }
  return nullptr;
}

// Tries the read side first, so the write is returned only when no read or method exists, as for a
// write-only member.
const MemberInfo* InterfaceInfo::FindAny(int32_t dispid) const {
  const MemberInfo* found = FindMember(dispid, MemberKind::PropertyGet);
  return found ? found : FindMember(dispid, MemberKind::PropertyPut);
}

const ClassInfo* TypeLibrary::FindClass(std::string_view className) const {
  for (const ClassInfo& c : classes)
    if (SameText(c.name, className)) return &c;
  return nullptr;
}

const InterfaceInfo* TypeLibrary::FindInterface(std::string_view interfaceName) const {
  for (const InterfaceInfo* i : interfaces)
    if (SameText(i->name, interfaceName)) return i;
  return nullptr;
}

const EnumInfo* TypeLibrary::FindEnum(std::string_view enumName) const {
  for (const EnumInfo& e : enums)
    if (SameText(e.name, enumName)) return &e;
  return nullptr;
}

namespace typelib {

ParamInfo Arg(std::string name, ParamType type) { return {std::move(name), type, false, {}}; }

ParamInfo Opt(std::string name, ParamType type, Variant defaultValue) {
  return {std::move(name), type, true, std::move(defaultValue)};
}

MemberInfo Method(int32_t dispid, std::string name, ParamType result,
                  std::vector<ParamInfo> params) {
  MemberInfo m;
  m.dispid = dispid;
  m.name = std::move(name);
  m.kind = MemberKind::Method;
  m.result = result;
  m.params = std::move(params);
  return m;
}

// Reuses Method with no parameters, so a property read takes no arguments and its type becomes the
// result.
MemberInfo PropertyGet(int32_t dispid, std::string name, ParamType type) {
  MemberInfo m = Method(dispid, std::move(name), type);
  m.kind = MemberKind::PropertyGet;
  return m;
}

// The write returns nothing and takes a single parameter named Value of the property's type.
MemberInfo PropertyPut(int32_t dispid, std::string name, ParamType type) {
  MemberInfo m = Method(dispid, std::move(name), ParamType::None, {Arg("Value", type)});
  m.kind = MemberKind::PropertyPut;
  return m;
}

// name is copied into the read and moved only into the write, so the two calls must stay in this
// order.
void Property(std::vector<MemberInfo>& out, int32_t dispid, std::string name, ParamType type) {
  out.push_back(PropertyGet(dispid, name, type));
  out.push_back(PropertyPut(dispid, std::move(name), type));
}

// For className "vexaFrameTest" the doc becomes "Dispatch interface for vexaFrameTest Object".
InterfaceInfo Interface(std::string name, std::string guid, std::string_view className,
                        std::vector<MemberInfo> members) {
  return {std::move(name), std::move(guid),
          "Dispatch interface for " + std::string(className) + " Object", std::move(members)};
}

// doc and progId read name before it is moved into c.name. For library "vexaReports" and name
// "vexaStorage", progId becomes "vexaReports.vexaStorage".
ClassInfo Class(std::string_view libraryName, std::string name, std::string guid,
                const InterfaceInfo* iface) {
  ClassInfo c;
  c.doc = name + " Object";
  c.progId = std::string(libraryName) + "." + name;
  c.name = std::move(name);
  c.guid = std::move(guid);
  c.iface = iface;
  return c;
}

}  // namespace typelib

}  // namespace vexa
