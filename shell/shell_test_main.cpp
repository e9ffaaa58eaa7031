// The window tests run in one application with the program's browser
// profile, as the program itself does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include "shell/BrowUnit.h"
#include "shell/browser_profile.h"
#include "shell/composition.h"
#include "shell/uAsyncPlugProto.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vexa::RegisterVexaSchemes();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  vexa::InitBrowserProfile(QString());
  vexa::ComposeProgram();
  const int status = RUN_ALL_TESTS();
  for (vexa::TVexaBrowserForm* form : vexa::TVexaBrowserForm::OpenForms()) delete form;
  vexa::UnregisterVexaProtocol();
  vexa::ShutdownBrowserProfile();
  return status;
}
