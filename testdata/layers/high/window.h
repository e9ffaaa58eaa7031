#pragma once
// The higher folder of the layer check's fixture: it may use the lower one.
#include "low/base.h"
struct Window : Base {};
