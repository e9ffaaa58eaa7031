#pragma once
// What the crypto module and the certificate chooser program agree on (the
// exchange itself is described in cryptobridge/server/cert_chooser.h).

namespace vexa::crypto {

// The program's file name, beside the module.
inline constexpr const char* kChooserProgramName = "vexa-cert-chooser";

// Its exit codes.
inline constexpr int kChooserChosen = 0;      // the thumbprint is on standard output
inline constexpr int kChooserCancelled = 1;   // by the user, or its input ended
inline constexpr int kChooserBadInput = 2;    // the input is not a request

}  // namespace vexa::crypto
