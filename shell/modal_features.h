#pragma once
// The features text of a modal page dialog ("dialogWidth: 50%;
// dialogHeight: 300px; center: no") and where the dialog goes on a screen.

#include <string>
#include <string_view>

namespace vexa {

struct TModalFeatures {
  // -1 where the text does not set a value.
  int width = -1;
  int height = -1;
  int left = -1;
  int top = -1;
  bool center = true;
  bool scrollBars = true;
  bool statusBar = false;
  bool fixedSize = false;  // "resizable" is read but never fixes the size
};

// Items are ";"-separated and lower-cased; the list ends at the first empty
// item. An item's name is the text before its first ":", its value the text
// up to a second ":", both trimmed. Sizes: "NNpx" (520 when not a number),
// "NN%" of the screen height (dialogHeight, dialogTop) or width
// (dialogWidth, dialogLeft), rounded (50 when not a number), else a number
// of pixels (500 when not a number).
TModalFeatures ParseModalFeatures(std::string_view features, int screenWidth, int screenHeight);

struct TDialogGeometry {
  int left = 0, top = 0, width = 0, height = 0;
};

// The dialog's rectangle: sizes from the features or the defaults; centred
// on the screen unless centring is off (then dialogLeft/dialogTop apply).
// Centring rounds toward zero.
TDialogGeometry PlaceModalDialog(const TModalFeatures& features, int screenWidth, int screenHeight,
                                 int defaultWidth, int defaultHeight);

// The dialog's address: a relative one (containing none of "file:",
// "http:", "mk:@" in lower case, and not starting with a scheme of its own
// such as "https:" or "vexafs:") is put after the opener's address up to and
// including its last "/" or "\"; an opener address with neither leaves it
// unchanged.
std::string ResolveDialogAddress(std::string_view address, std::string_view openerAddress);

}  // namespace vexa
