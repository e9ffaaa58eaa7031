/*
 * Maps script method names onto the object's own data store. Edits of a whole form go through
 * Form, which finds the form by name, so calls on an unknown form do nothing.
 */
#include "data/vexaStorage.h"

#include "data/transfer_object.h"
#include "frame/object_factory.h"

namespace vexa {

TvexaStorage::TvexaStorage() : AutomationObject("vexaStorage") {
  Bind("loadForm", [this](CallArgs& a) {
    store_.LoadForm(a.Str(0), a.Str(1), 0, a.Bool(2));
    return Variant();
  });
  Bind("saveForm", [this](CallArgs& a) {
    // Scripts pass the form id before the file name; SaveForm takes them the other way round.
    store_.SaveForm(a.Str(1), a.Str(0), a.Str(2), a.Str(3), a.Bool(4));
    return Variant();
  });
  Bind("deleteCloneset", [this](CallArgs& a) {
    if (TDataForm* f = Form(a.Str(0))) f->DeleteCloneset(a.Str(1));
    return Variant();
  });
  Bind("deleteTable", [this](CallArgs& a) {
    if (TDataForm* f = Form(a.Str(0))) f->DeleteTable(a.Str(1));
    return Variant();
  });
  Bind("setVal", [this](CallArgs& a) {
    store_.SetValue(a.Str(0), a.Str(1), a.Int(2), a.Str(3), a.Int(4), a.Int(5), a.Str(6));
    return Variant();
  });
  Bind("changeCloneParam", [this](CallArgs& a) {
    store_.SetCloneParam(a.Str(0), a.Str(1), a.Int(2), a.Str(3), a.Str(4));
    return Variant();
  });
  Bind("clearForm", [this](CallArgs& a) {
    if (TDataForm* f = Form(a.Str(0))) f->Clear();
    return Variant();
  });
  Bind("getURL", [this](CallArgs& a) {
    TDataForm* f = Form(a.Str(0));
    // An unknown form reports an empty file name.
    return Variant(f ? f->FileName : std::string());
  });
}

void RegisterDataAutomationClasses() {
  // Each creation makes a fresh object, and every storage object holds its own store.
  RegisterAutomationClass("vexaStorage", [] { return ObjectRef(MakeRef<TvexaStorage>()); });
  RegisterAutomationClass("vexaTransfer", [] { return ObjectRef(MakeRef<TvexaTransfer>()); });
}

}  // namespace vexa
