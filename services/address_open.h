#pragma once
// Opening the remote and container forms of an address (used by address.cpp
// and TVexaStream). Each throws EStreamError when nothing can be opened.

#include "base/stream.h"
#include "services/address.h"

namespace vexa {

// `forProgram`: the stream serves the program's own readers (TVexaStream),
// which report a failed send the same way with or without a body.
TStreamPtr OpenRemoteRead(const TAddress& address, bool forProgram = false);
TStreamPtr OpenRemoteWrite(const TAddress& address, bool forProgram = false);
TStreamPtr OpenCompiledHelpEntry(const std::string& container, const std::string& inner);

// OpenReadStreamOrThrow / OpenWriteStreamOrThrow with the `forProgram` choice.
TStreamPtr OpenAddress(std::string_view address, bool write, bool forProgram);

}  // namespace vexa
