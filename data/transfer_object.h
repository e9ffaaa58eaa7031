#pragma once
// The transfer object: `transfer` and `consolidate` for page scripts, with
// the header and footer text written into the saved data file. Called on
// the user-interface thread only.

#include <string>

#include "frame/automation.h"

namespace vexa {

class TvexaTransfer : public AutomationObject {
 public:
  TvexaTransfer();

 private:
  std::string xmlHeader_;
  std::string xmlFooter_;
};

}  // namespace vexa
