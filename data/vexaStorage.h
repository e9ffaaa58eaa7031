#pragma once
// The storage object: page scripts load, edit and save report data files
// through it without opening a report window. Each object owns one private
// data store; nothing is shared between two objects, and the data (with the
// temporary files of long tables) lives exactly as long as the object.
// Called on the user-interface thread only.

#include "data/RepDatas_classic.h"
#include "frame/automation.h"

namespace vexa {

class TvexaStorage : public AutomationObject {
 public:
  TvexaStorage();

 private:
  TDataForm* Form(const std::string& formId) { return store_.FormByName(formId, 0, false); }
  TDataStorage store_;
};

// Registers vexaStorage and vexaTransfer with the object factory.
void RegisterDataAutomationClasses();

}  // namespace vexa
