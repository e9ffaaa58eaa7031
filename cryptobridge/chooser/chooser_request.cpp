/*
 * Parses the one request line the chooser gets on its input. The JSON is read with the title, the
 * text and each offered certificate. The result is nothing, with a Russian reason in `error`, when
 * the line is not a JSON object, when an entry has no thumbprint, or when there is no certificate
 * to offer.
 */
#include "cryptobridge/chooser/chooser_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexa::crypto::chooser {

std::optional<TChooserRequest> ParseChooserRequest(const QByteArray& line, QString* error) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
  // A line that parses but is not an object, such as "[1]", has no parse error and gets the second
  // message.
  if (!doc.isObject()) {
    *error = parseError.error != QJsonParseError::NoError
                 ? QStringLiteral("запрос не читается как JSON (%1)").arg(parseError.errorString())
                 : QStringLiteral("запрос должен быть объектом JSON");
    return std::nullopt;
  }
  const QJsonObject root = doc.object();
  TChooserRequest request;
  request.title = root.value(QStringLiteral("title")).toString();
  request.text = root.value(QStringLiteral("text")).toString();
  // A missing or non-array "certificates" reads as an empty array and ends in "нет сертификатов".
  // A non-object entry reads as an empty object and is refused for its missing thumbprint.
  for (const QJsonValue& v : root.value(QStringLiteral("certificates")).toArray()) {
    const QJsonObject c = v.toObject();
    // A missing or non-string field becomes an empty string.
    auto field = [&c](const char* name) { return c.value(QLatin1String(name)).toString(); };
    TCertOffer offer{field("thumbprint"), field("subjectName"), field("subject"), field("issuerName"),
                     field("issuer"),     field("validFrom"),   field("validTo"), field("usage")};
    if (offer.thumbprint.isEmpty()) {
      *error = QStringLiteral("сертификат без отпечатка");
      return std::nullopt;
    }
    request.certificates.push_back(offer);
  }
  if (request.certificates.empty()) {
    *error = QStringLiteral("нет сертификатов для выбора");
    return std::nullopt;
  }
  return request;
}

}  // namespace vexa::crypto::chooser
