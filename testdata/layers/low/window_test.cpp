// A test of the lower folder that drives the higher one: allowed only when
// the folder names it for its tests.
#include "high/window.h"
