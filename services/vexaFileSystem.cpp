/*
 * Exposes TFileSystemCore to scripts. The constructor binds each script member to a lambda that
 * reads its arguments by position, calls the core and converts the result. The lambdas hold a
 * reference to this object's core_, so they are usable only while the object lives. Besides the
 * instances the factory creates, one program-wide instance is kept in a function-local static.
 * SharedFileSystem creates it on first call and ReleaseSharedFileSystem drops it.
 */
#include "services/vexaFileSystem.h"

#include <limits>
#include <stdexcept>

#include "frame/object_factory.h"

namespace vexa {
namespace {

// The Null kind gives a null variant, a document gives an XML variant, and every other kind gives
// an empty variant.
Variant DomVariant(const TDomValue& dom) {
  switch (dom.kind) {
    case TDomValue::Kind::Null: return Variant::Null();
    case TDomValue::Kind::Document: return Variant(XmlDocument{dom.xml});
    default: return Variant();
  }
}

Variant StreamVariant(TStreamPtr stream) {
  // A stream that could not be opened comes back as null.
  if (!stream) return Variant::Null();
  return Variant(StreamPtr(std::move(stream)));
}

// The document text of an ADom argument: an XML document, or XML text;
// nothing stands for a document without content.
std::string DomText(const Variant& dom) {
  switch (dom.Type()) {
    case VarType::Xml: return dom.AsXml().xml;
    case VarType::String: return dom.AsString();
    case VarType::Empty:
    case VarType::Null: return "";
    default: throw std::invalid_argument("ADom is not an XML document");
  }
}

Ref<TvexaFileSystem>& SharedInstance() {
  static Ref<TvexaFileSystem> instance;
  return instance;
}

}  // namespace

TvexaFileSystem::TvexaFileSystem() : AutomationObject("vexaFileSystem") {
  TFileSystemCore& c = core_;
  Bind("getFile", [&c](CallArgs& a) { return Variant(c.getFile(a.Str(0), a.Str(1))); });
  Bind("getXML", [&c](CallArgs& a) { return DomVariant(c.getXML(a.Str(0), a.Bool(1))); });
  Bind("getString", [&c](CallArgs& a) { return Variant(c.getString(a.Str(0))); });
  Bind("getStream", [&c](CallArgs& a) { return StreamVariant(c.getStream(a.Str(0))); });
  Bind("putFile", [&c](CallArgs& a) { return Variant(c.putFile(a.Str(0), a.Str(1))); });
  Bind("putXML", [&c](CallArgs& a) { return Variant(c.putXML(DomText(a[0]), a.Str(1), a.Bool(2))); });
  Bind("putString", [&c](CallArgs& a) { return Variant(c.putString(a.Str(0), a.Str(1))); });
  Bind("getFilesXML", [&c](CallArgs& a) { return DomVariant(c.getFilesXML(a.Str(0), a.Bool(1))); });
  Bind("getFoldersXML", [&c](CallArgs& a) { return DomVariant(c.getFoldersXML(a.Str(0), a.Bool(1))); });
  Bind("deleteFiles", [&c](CallArgs& a) { return Variant(c.deleteFiles(a.Str(0))); });
  Bind("deleteFolders", [&c](CallArgs& a) { return Variant(c.deleteFolders(a.Str(0))); });
  Bind("getAge", [&c](CallArgs& a) { return Variant(c.getAge(a.Str(0))); });
  Bind("getMergedXML", [&c](CallArgs& a) { return DomVariant(c.getMergedXML(a.Str(0))); });
  Bind("putStream", [&c](CallArgs& a) { return StreamVariant(c.putStream(a.Str(0))); });
  Bind("createDOM", [&c](CallArgs& a) { return Variant(XmlDocument{c.createDOM(a.Str(0))}); });
  Bind("copyURLS", [&c](CallArgs& a) { return Variant(c.copyURLS(a.Str(0), a.Str(1))); });
  Bind("viewFile", [&c](CallArgs& a) {
    c.viewFile(a.Str(0), a.Str(1));
    return Variant();
  });
  Bind("copyDir", [&c](CallArgs& a) { return Variant(c.copyDir(a.Str(0), a.Str(1))); });
  Bind("getSize", [&c](CallArgs& a) {
    int64_t size = c.getSize(a.Str(0));
    // The size is clamped from above only: 5,000,000,000 becomes 2147483647.
    return Variant(static_cast<int32_t>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max())));
  });
  Bind("getReadStream", [&c](CallArgs& a) { return Variant(c.getReadStream(a.Str(0))); });
  Bind("getWriteStream", [&c](CallArgs& a) { return Variant(c.getWriteStream(a.Str(0))); });
  // read, write and closeStream take the integer handles that getReadStream and getWriteStream
  // return.
  Bind("read", [&c](CallArgs& a) { return Variant(c.read(a.Int(0), a.Int(1))); });
  Bind("write", [&c](CallArgs& a) { return Variant(c.write(a.Int(0), a.Str(1))); });
  Bind("closeStream", [&c](CallArgs& a) {
    c.closeStream(a.Int(0));
    return Variant();
  });
  Bind("getMd5", [&c](CallArgs& a) { return Variant(c.getMd5(a.Str(0))); });
}

TvexaFileSystem& SharedFileSystem() {
  Ref<TvexaFileSystem>& instance = SharedInstance();
  // Created on first call, and created again on the next call after ReleaseSharedFileSystem.
  if (!instance) instance = MakeRef<TvexaFileSystem>();
  return *instance;
}

// Dropping this reference is what lets the instance go, together with its core and the streams
// that core holds.
void ReleaseSharedFileSystem() { SharedInstance() = Ref<TvexaFileSystem>(); }

void RegisterServicesAutomationClasses() {
  // Each creation by name makes a new instance with its own core, apart from the shared one.
  RegisterAutomationClass("vexaFileSystem", [] { return ObjectRef(MakeRef<TvexaFileSystem>()); });
}

}  // namespace vexa
