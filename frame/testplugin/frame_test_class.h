#pragma once
// A small automation class exercising every feature of the frame: optional
// arguments with defaults of each type, properties, errors with and without
// a code, callbacks, object and XML values. Used by the frame's unit tests
// and, through the test plug-in module, by the script host's tests.

#include "frame/automation.h"

namespace vexa {

// The class "vexaFrameTest" with the interface "IvexaFrameTest".
const ClassInfo& FrameTestClass();

class TFrameTestObject : public AutomationObject {
 public:
  TFrameTestObject();

 private:
  std::string caption_;
  int32_t count_ = 0;
  bool flag_ = false;
  ScriptFunctionPtr onEvent_;
};

}  // namespace vexa
