#pragma once
// Qt's own texts (standard buttons, file and printer dialogs, context menus
// of text fields) in the user's language. Every program with windows calls
// this once after creating its application.

#include <QLocale>
#include <QStringList>

class QCoreApplication;

namespace vexa {

// Installs Qt's translations `catalogs` ("qtbase": widgets and dialogs;
// "qtwebengine": the web engine's context menu) for `locale` from Qt's
// translations folder, replacing those this function installed before. When
// Qt has no translation for that locale (the "C" locale of a bare session, or
// a language Qt does not ship), the Russian one is installed, so that Qt's
// words match the program's own Russian texts. Returns false when a catalog
// could be loaded in neither (Qt's translations are not installed): Qt then
// keeps its English texts there and the program works on.
// Thread: the application's.
bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system(),
                           const QStringList& catalogs = {QStringLiteral("qtbase")});

}  // namespace vexa
