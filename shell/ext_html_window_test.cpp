// HTML dictionaries over real pages in the program's browser windows.
#include <gtest/gtest.h>

#include <QTimer>
#include <QUrl>

#include "base/ui_services.h"
#include "dicts/VexaCoder.h"
#include "dicts/extHTMLDict.h"
#include "dicts/plainDict.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "report/window/report_form.h"
#include "shell/BrowUnit.h"
#include "shell/composition.h"
#include "shell/shell_test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

using testing::RunAsync;
using testing::WaitFor;

// Builds a file URL for the test page under the test data directory and appends the fragment
// unchanged, for example "#mute".
std::string Page(const char* fragment = "") {
  return QUrl::fromLocalFile(QString::fromStdString(vexa::testing::TestDataDir() + "/dicts/okato.htm")).toString().toStdString() + fragment;
}

// The program's page windows, counting the pages the dictionary opens.
class HtmlDictionary : public ::testing::Test, public IPageWindows {
 protected:
  // Records only the request data, such as "verify,40", and then hands the call to the program's
  // real page windows, so tests can check which lookups reached a page.
  std::string OpenPage(const std::string& address, const std::string& data, int flags) override {
    requests.push_back(data);
    return ProgramPageWindows().OpenPage(address, data, flags);
  }
  std::vector<std::string> requests;
};

// A known code fills the row and an unknown one fails; each lookup opens one hidden page. Every
// browser form opened for this must be closed by the end.
TEST_F(HtmlDictionary, VerifyAsksAHiddenPage) {
  TExtHTMLDict d;
  d.SetPages(this);
  d.URI = Page();
  TDictionaryRow row;
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "40"));
  EXPECT_EQ(row, (TDictionaryRow{"40", "Санкт-Петербург", "город"}));
  EXPECT_FALSE(d.Lookup("okato", 1, true, row, "99"));
  EXPECT_EQ(requests, (std::vector<std::string>{"verify,40", "verify,99"}));
  for (TVexaBrowserForm* form : TVexaBrowserForm::OpenForms()) EXPECT_TRUE(form->WasClosed());
}

TEST_F(HtmlDictionary, ChoosingOnTheShownPageIsRemembered) {
  TExtHTMLDict d;
  d.SetPages(this);
  d.URI = Page();
  bool clicked = false;
  // The window is awaited inside SelectValue; a timer plays the user.
  auto* timer = new QTimer;
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    for (TVexaBrowserForm* form : TVexaBrowserForm::OpenForms()) {
      // Skips forms that are closed, still loading or hidden, so the click goes to the visible
      // page that SelectValue waits on. The timer stops at the first such form.
      if (form->WasClosed() || !form->DocumentReady() || !form->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      // The script polls window.ready for up to 200 × 25 ms, about five seconds, and then clicks
      // the entry whose key is 46.
      const auto r = RunAsync(form, QStringLiteral(
                                        "for (let i = 0; i < 200 && !window.ready; ++i) await new Promise(r => setTimeout(r, 25));"
                                        "document.querySelector('[data-key=\"46\"]').click(); return true;"));
      clicked = r.ok;
      return;
    }
  });
  timer->start();
  std::string value = "45";
  // SelectValue returns only after the window closes; value goes in as the current code "45" and
  // comes back as the chosen one.
  ASSERT_TRUE(d.SelectValue("okato", 0, value));
  EXPECT_TRUE(clicked);
  EXPECT_EQ(value, "46");
  TDictionaryRow row;
  // The requests check below shows no "verify,46", so this lookup is answered from what the choice
  // left behind.
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "46"));
  EXPECT_EQ(row, (TDictionaryRow{"46", "Московская область", "область"}));
  EXPECT_EQ(requests, (std::vector<std::string>{"edit,45"})) << "the chosen entry is not asked for again";
}

// With "#mute" the page never answers: the first lookup still succeeds with an empty row and sets
// NoAnswer, and the second lookup opens no page.
TEST_F(HtmlDictionary, APageThatGivesNoAnswerIsAskedOnce) {
  TExtHTMLDict d;
  d.SetPages(this);
  d.URI = Page("#mute");
  TDictionaryRow row;
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "40"));
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "41"));
  EXPECT_TRUE(row.empty());
  EXPECT_TRUE(d.NoAnswer());
  EXPECT_EQ(requests, (std::vector<std::string>{"verify,40"}));
}

// Opens the demo form F3 with its expected data under headless UI services, then checks the
// dictionaries that the report grid loaded for it.
TEST(InstalledDictionaries, TheReportWindowGetsTheDemoFormsDictionaries) {
  HeadlessUiServices headless;
  SetUiServices(&headless);
  {
    TReportForm form(&ProgramPageWindows());
    TReportSession& session = form.Session();
    session.TemplatePlace = vexa::testing::ExamplesDir() + "/forms";
    session.TemplateName = "F3.vrk";
    session.DataPlace = vexa::testing::ExamplesDir() + "/expected/alfa";
    session.DataFiles = {"F3.vrk"};
    form.EditReport("", "");
    auto* coder = dynamic_cast<TVexaCoder*>(form.Grid().GetDictionary("vid"));
    ASSERT_NE(coder, nullptr);
    EXPECT_TRUE(coder->Verify);
    EXPECT_EQ(coder->Coder().blocks.size(), 2u);
    auto* list = dynamic_cast<TPlainDict*>(form.Grid().GetDictionary("regions.dic"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items.size(), 7u);
    EXPECT_EQ(FindDictionary("vid"), nullptr) << "the grid keeps its own dictionaries";
    // What scripts register is found by id, case aside.
    TDictionarySource unchecked;
    unchecked.file = "vid.xml";
    unchecked.verify = false;
    // Registers the dictionary under the mixed-case id "Codes". It is then found as "CODES", and
    // it is gone once the form has closed.
    session.RegisterDictionary("Codes", unchecked, session.TemplatePlace);
    auto* registered = dynamic_cast<TVexaCoder*>(FindDictionary("CODES"));
    ASSERT_NE(registered, nullptr);
    EXPECT_FALSE(registered->Verify);
    EXPECT_EQ(registered->Coder().blocks.size(), 2u);
    form.CloseReport(true);
  }
  EXPECT_EQ(FindDictionary("codes"), nullptr);
  // Clears the services pointer before headless goes out of scope, so later tests never reach a
  // destroyed object.
  SetUiServices(nullptr);
}

}  // namespace
}  // namespace vexa
