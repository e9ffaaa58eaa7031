// vexa-cert-chooser: the window in which the crypto module lets the user
// choose a certificate (see chooser_program.h). The toolkit sees no
// argument of the command line.
#include <QApplication>

#include "base/ui/qt_translations.h"
#include "cryptobridge/chooser/chooser_program.h"

int main(int, char** argv) {
  int argc = 1;
  char* args[] = {argv[0], nullptr};
  QApplication app(argc, args);
  QApplication::setApplicationName(QStringLiteral("vexa-cert-chooser"));
  vexa::InstallQtTranslations(app);
  return vexa::crypto::chooser::RunChooser(0, 1);
}
