#pragma once
// The overall help of the command line, shared by its two programs (see
// vexa_main.cpp).

#include <cstdio>

namespace vexa {

void PrintHelp(FILE* out);

}  // namespace vexa
