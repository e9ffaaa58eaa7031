/*
 * Loads Qt's translation catalogs for a locale, falling back to Russian, and installs them on the
 * application in place of those an earlier call installed.
 */
#include "base/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vexa {

namespace {

// This object name marks the translators made here, so a later call finds and removes only those.
constexpr char kTranslatorName[] = "vexaQtTranslations";

}  // namespace

bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale, const QStringList& catalogs) {
  // Only direct children with this name are removed; translators installed by other code stay.
  for (QTranslator* old : app.findChildren<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly)) {
    QCoreApplication::removeTranslator(old);
    delete old;
  }
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  bool all = true;
  for (const QString& catalog : catalogs) {
    auto* translator = new QTranslator(&app);
    translator->setObjectName(kTranslatorName);
    // Each catalog tries the requested locale first, then Russian. A catalog found in neither is
    // deleted and makes the result false, while the other catalogs stay installed.
    if (translator->load(locale, catalog, QStringLiteral("_"), folder) ||
        translator->load(russian, catalog, QStringLiteral("_"), folder)) {
      QCoreApplication::installTranslator(translator);
    } else {
      delete translator;
      all = false;
    }
  }
  return all;
}

}  // namespace vexa
