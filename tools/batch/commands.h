#pragma once
// The batch subcommands of `vexa`: calc, check, transfer, consolidate.
// Options are parsed here; tools/vexa_main.cpp only dispatches.
//
// Exit codes: 0 done and clean, 1 the relations found errors, 2 bad usage or
// input, 3 internal failure; with many companies the worst one counts.

#include <string_view>

namespace vexa::batch {

bool IsBatchCommand(std::string_view name);

// argv[1] is the subcommand's name.
int RunBatchCommand(int argc, char** argv);

// The lines the program's overall help gives the batch subcommands.
const char* BatchUsage();

}  // namespace vexa::batch
