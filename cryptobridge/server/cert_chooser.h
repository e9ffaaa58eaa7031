#pragma once
// Choosing a certificate in a window. The module shows no window of its own:
// it runs inside a console host and inside browsers, and stays free of any
// toolkit. When a desktop session is there it starts the chooser program
// (vexa-cert-chooser, a small Qt program installed beside the module) with
// an argument vector, never through a shell, and talks to it through pipes:
//
//   standard input   one line of JSON, then nothing; the pipe stays open
//                    while the window is shown, and the chooser closes as
//                    cancelled when it ends (its caller is gone):
//                      {"title":..., "text":..., "certificates":[
//                        {"thumbprint", "subjectName", "subject",
//                         "issuerName", "issuer", "validFrom", "validTo",
//                         "usage"}, ...]}
//                    Names as SubjectText/CommonName give them, dates
//                    "DD.MM.YYYY", usage as KeyUsageText.
//   standard output  the chosen thumbprint and a line end; exit code 0
//   exit code 1      cancelled; anything else is a failure (the codes are in
//                    common/chooser_protocol.h)
//
// Everything a page passes (title, text) travels on standard input: an
// argument could be taken for an option by the toolkit. The answer is not
// trusted: only a thumbprint that was offered is accepted.

#include <string>
#include <string_view>
#include <vector>

#include "cryptobridge/common/chooser_protocol.h"
#include "cryptobridge/server/ossl.h"

namespace vexa::crypto::server {

// The settings value that names another chooser program (an absolute path;
// anything else is ignored) under "Software\Tarmilon\VexaCrypt".
inline constexpr std::string_view kChooserSettingsKey = "Software\\Tarmilon\\VexaCrypt";
inline constexpr std::string_view kChooserSettingsValue = "CertChooser";

struct ChooserOffer {
  std::string thumbprint;
  std::string subjectName, subject;
  std::string issuerName, issuer;
  std::string validFrom, validTo;
  std::string usage;
};

// True when a window can be shown: DISPLAY or WAYLAND_DISPLAY is set.
bool HasDisplay();

// What a certificate may be used for, in words: its extended key usages
// (known ones by name, others as their OID), then its key usage bits;
// "Любое назначение" when it restricts neither.
std::string KeyUsageText(X509* cert);

ChooserOffer OfferOf(X509* cert, const std::string& thumbprint);

// The chooser's standard input for these offers.
std::string ChooserInput(std::string_view title, std::string_view text, const std::vector<ChooserOffer>& offers);

// The chooser program: the settings value when it is an absolute path, else
// vexa-cert-chooser in the folder of this module.
std::string ChooserProgram();

// Runs `program`, lets the user choose among `offers` and gives the chosen
// thumbprint, "" when the user cancelled. Throws with a clear text when the
// program cannot run, fails, or answers with anything but an offered
// thumbprint.
std::string ChooseCertificate(const std::string& program, std::string_view title, std::string_view text,
                              const std::vector<ChooserOffer>& offers);

}  // namespace vexa::crypto::server
