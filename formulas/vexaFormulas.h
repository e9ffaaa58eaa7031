#pragma once
// vexaFormulas: the formulas object of page scripts (interface IvexaFormulas).
// Every object works on the one TRepGridFormulas of the process, so two
// objects see the same data place, loaded data and formulas.

#include <string>
#include <vector>

#include "frame/automation.h"

namespace vexa {

class TvexaFormulas : public AutomationObject {
 public:
  TvexaFormulas();
};

// Splits delimited text: items separated by `delimiter`, an item may be
// enclosed in double quotes (inner quotes doubled). The reverse of CommaText.
std::vector<std::string> SplitDelimited(const std::string& text, char delimiter);

void RegisterFormulasAutomationClasses();

}  // namespace vexa
