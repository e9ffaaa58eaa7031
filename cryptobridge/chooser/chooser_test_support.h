/*
 * Holds test data for the chooser: a request line with three offers, a fixed "today" and the
 * offers' thumbprints in order. The tests use these to check what is shown and what is answered.
 */
#pragma once
// A request of three certificates as the crypto module writes it: two valid
// on kToday, the third expired.

#include <QDate>
#include <QString>
#include <gtest/gtest.h>

#include "cryptobridge/chooser/chooser_request.h"

namespace vexa::crypto::chooser::testing {

// Both 2026 offers include this date. The third ends on 31.12.2025, so it counts as expired.
inline const QDate kToday(2026, 3, 31);
inline const QString kThumbA = QStringLiteral("A1B2C3D4E5F60718293A4B5C6D7E8F9012345678");
inline const QString kThumbB = QStringLiteral("B1B2C3D4E5F60718293A4B5C6D7E8F9012345678");
inline const QString kThumbC = QStringLiteral("C1B2C3D4E5F60718293A4B5C6D7E8F9012345678");

// Has no line end. Tests that feed it to the program append "\n" themselves. The thumbprints in it
// equal kThumbA, kThumbB and kThumbC, in that order.
inline const QByteArray kRequestLine = QByteArrayLiteral(
    R"({"title":"Подпись отчёта","text":"Выберите сертификат для подписи\nформы 1","certificates":[)"
    R"({"thumbprint":"A1B2C3D4E5F60718293A4B5C6D7E8F9012345678","subjectName":"Иванов Иван",)"
    R"("subject":"CN=Иванов Иван,O=Тест","issuerName":"Тестовый УЦ","issuer":"CN=Тестовый УЦ",)"
    R"("validFrom":"01.01.2026","validTo":"31.12.2026","usage":"Защищённая электронная почта; Цифровая подпись"},)"
    R"({"thumbprint":"B1B2C3D4E5F60718293A4B5C6D7E8F9012345678","subjectName":"Петров Пётр",)"
    R"("subject":"CN=Петров Пётр,O=Тест","issuerName":"Тестовый УЦ","issuer":"CN=Тестовый УЦ",)"
    R"("validFrom":"15.02.2026","validTo":"15.02.2027","usage":"Проверка подлинности клиента, 1.2.643.2.2.34.6"},)"
    R"({"thumbprint":"C1B2C3D4E5F60718293A4B5C6D7E8F9012345678","subjectName":"Иванов Иван",)"
    R"("subject":"CN=Иванов Иван,O=Тест","issuerName":"Тестовый УЦ","issuer":"CN=Тестовый УЦ",)"
    R"("validFrom":"01.01.2025","validTo":"31.12.2025","usage":"Любое назначение"}]})");

// If parsing fails, the test is marked failed and an empty request is returned, so the calling
// test still runs to its own checks.
inline TChooserRequest ThreeCertificates() {
  QString error;
  std::optional<TChooserRequest> r = ParseChooserRequest(kRequestLine, &error);
  EXPECT_TRUE(r) << error.toStdString();
  return r ? *r : TChooserRequest{};
}

}  // namespace vexa::crypto::chooser::testing
