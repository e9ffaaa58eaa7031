#pragma once
// Plain C++ that only mentions QString in a comment.
#include <string>
#include "base/utf8.h"
std::string Name();
