/*
 * Binds the script methods transfer and consolidate to the functions of those names, passing the
 * xmlHeader and xmlFooter properties as they stand at call time, so scripts set them first.
 */
#include "data/transfer_object.h"

#include "data/RepTransfer.h"

namespace vexa {

TvexaTransfer::TvexaTransfer() : AutomationObject("vexaTransfer") {
  Bind("transfer", [this](CallArgs& a) {
    Transfer(a.Str(0), a.Str(1), a.Str(2), a.Str(3), a.Str(4), a.Str(5), a.Str(6), a.Bool(7), a.Str(8),
             {xmlHeader_, xmlFooter_});
    return Variant();
  });
  Bind("consolidate", [this](CallArgs& a) {
    Consolidate(a.Str(0), a.Str(1), a.Str(2), a.Str(3), a.Str(4), a.Bool(5), a.Str(6), {xmlHeader_, xmlFooter_});
    return Variant();
  });
  BindProperty("xmlHeader", xmlHeader_);
  BindProperty("xmlFooter", xmlFooter_);
}

}  // namespace vexa
