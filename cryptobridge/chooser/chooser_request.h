#pragma once
// What the crypto module hands the certificate chooser on its standard
// input: one line of JSON with the window's title and text and the
// certificates to offer (see cryptobridge/server/cert_chooser.h).

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace vexa::crypto::chooser {

struct TCertOffer {
  QString thumbprint;
  QString subjectName, subject;
  QString issuerName, issuer;
  QString validFrom, validTo;  // "DD.MM.YYYY"
  QString usage;
};

struct TChooserRequest {
  QString title;
  QString text;
  std::vector<TCertOffer> certificates;
};

// The request in `line`; nothing, with the reason in `error`, when it is not
// a request or offers no certificate.
std::optional<TChooserRequest> ParseChooserRequest(const QByteArray& line, QString* error);

}  // namespace vexa::crypto::chooser
