// A plug-in module for the frame's tests. One source, several modules; the
// compile definitions choose what the module declares:
//   VEXA_TEST_MODULE_NAME     the module's name, given to every object it makes
//                             as its Caption
//   VEXA_TEST_MODULE_CLASSES  the class lines DllGetOleClasses hands out, or
//                             undefined to hand out nothing
//   VEXA_TEST_MODULE_NO_ENTRY defined: the module exports no entry points
// Every declared CLSID makes a vexaFrameTest object.

#include "frame/plugin_abi.h"
#include "frame/testplugin/frame_test_class.h"

#ifndef VEXA_TEST_MODULE_NO_ENTRY

extern "C" void DllGetOleClasses(const char** classes) {
#ifdef VEXA_TEST_MODULE_CLASSES
  *classes = VEXA_TEST_MODULE_CLASSES;
#else
  (void)classes;
#endif
}

extern "C" vexa::HResult DllGetClassObject(const vexa::Guid* clsid, const vexa::Guid* iid,
                                           void** out) {
  *out = nullptr;
  if (!vexa::ParseGuid(vexa::FrameTestClass().guid)) return vexa::kEFail;
  (void)clsid;
  return vexa::HandOutClassFactory(*iid, out, [](const vexa::Guid& wanted, void** object) {
    vexa::Ref<vexa::TFrameTestObject> made = vexa::MakeRef<vexa::TFrameTestObject>();
    vexa::PutProperty(*made, "Caption", vexa::Variant(VEXA_TEST_MODULE_NAME));
    return made->QueryInterface(wanted, object);
  });
}

#endif
