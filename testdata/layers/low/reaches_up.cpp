// Product code of the lower folder that reaches up: the check refuses it.
#include "high/window.h"
#include "low/base.h"
