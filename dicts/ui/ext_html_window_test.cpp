// HTML dictionaries over real pages in the program's browser windows.
#include <gtest/gtest.h>

#include <QTimer>
#include <QUrl>

#include "base/ui_services.h"
#include "dicts/VexaCoder.h"
#include "dicts/extHTMLDict.h"
#include "dicts/plainDict.h"
#include "dicts/ui/dicts_program.h"
#include "shell/BrowUnit.h"
#include "shell/shell_test_support.h"
#ifdef VEXA_HAVE_REPORT_WINDOW
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/window/report_form.h"
#endif

namespace vexa {
namespace {

using testing::RunAsync;
using testing::WaitFor;

// A file URL to the test page, with `fragment` (such as "#mute") added after it.
std::string Page(const char* fragment = "") {
  return QUrl::fromLocalFile(QStringLiteral(VEXA_TESTDATA_DIR "/dicts/okato.htm")).toString().toStdString() + fragment;
}

class HtmlDictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallDictionaryPages();
    // Count the windows the dictionary opens.
    const TDictPageOpener real = DictPageOpener();
    // Wraps the real opener, so every window still opens while its request string is kept in
    // `requests`, in order.
    SetDictPageOpener([this, real](const std::string& a, const std::string& r, bool edit) {
      requests.push_back(r);
      return real(a, r, edit);
    });
  }
  // Reset to null, since the installed lambda captures this fixture, which is gone after the test.
  void TearDown() override { SetDictPageOpener(nullptr); }
  std::vector<std::string> requests;
};

TEST_F(HtmlDictionary, VerifyAsksAHiddenPage) {
  TExtHTMLDict d;
  d.URI = Page();
  TDictionaryRow row;
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "40"));
  EXPECT_EQ(row, (TDictionaryRow{"40", "Санкт-Петербург", "город"}));
  EXPECT_FALSE(d.Lookup("okato", 1, true, row, "99"));
  // Each lookup opens one hidden window, with the request "verify," followed by the looked-up key.
  EXPECT_EQ(requests, (std::vector<std::string>{"verify,40", "verify,99"}));
  // Every form still listed is closed once the lookups return.
  for (TVexaBrowserForm* form : TVexaBrowserForm::OpenForms()) EXPECT_TRUE(form->Closed);
}

TEST_F(HtmlDictionary, ChoosingOnTheShownPageIsRemembered) {
  TExtHTMLDict d;
  d.URI = Page();
  bool clicked = false;
  // The window is awaited inside SelectValue; a timer plays the user.
  auto* timer = new QTimer;
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    for (TVexaBrowserForm* form : TVexaBrowserForm::OpenForms()) {
      // Closed, not yet loaded or hidden forms are skipped, so the script runs only on the shown
      // page.
      if (form->Closed || !form->DocumentReady || !form->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      // The script waits up to 200 tries of 25 ms (5 seconds) for the page's ready flag, then
      // clicks the entry whose data-key is 46.
      const auto r = RunAsync(form, QStringLiteral(
                                        "for (let i = 0; i < 200 && !window.ready; ++i) await new Promise(r => setTimeout(r, 25));"
                                        "document.querySelector('[data-key=\"46\"]').click(); return true;"));
      clicked = r.ok;
      return;
    }
  });
  timer->start();
  std::string value = "45";
  // The timer must already be running, because this call blocks until the window closes. The click
  // replaces 45 with 46 in `value`.
  ASSERT_TRUE(d.SelectValue("okato", 0, value));
  EXPECT_TRUE(clicked);
  EXPECT_EQ(value, "46");
  TDictionaryRow row;
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "46"));
  EXPECT_EQ(row, (TDictionaryRow{"46", "Московская область", "область"}));
  EXPECT_EQ(requests, (std::vector<std::string>{"edit,45"})) << "the chosen entry is not asked for again";
}

TEST_F(HtmlDictionary, APageThatGivesNoAnswerIsAskedOnce) {
  TExtHTMLDict d;
  d.URI = Page("#mute");
  TDictionaryRow row;
  // The first lookup opens one window. Once it gives no answer, the dictionary remembers that, so
  // the second lookup succeeds with an empty row and opens no window.
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "40"));
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "41"));
  EXPECT_TRUE(row.empty());
  EXPECT_TRUE(d.NoAnswer());
  EXPECT_EQ(requests, (std::vector<std::string>{"verify,40"}));
}

#ifdef VEXA_HAVE_REPORT_WINDOW
TEST(InstalledDictionaries, TheReportWindowGetsTheDemoFormsDictionaries) {
  // InstallDictionaries runs before the form loads, so its grid gets dictionaries through the
  // installed maker.
  InstallDictionaries();
  HeadlessUiServices headless;
  SetUiServices(&headless);
  {
    TReportForm form;
    form.TemplatePlace = VEXA_EXAMPLES_DIR "/forms";
    form.TemplateName = "F3.vrk";
    form.DataPlace = VEXA_EXAMPLES_DIR "/expected/alfa";
    form.DataFiles = {"F3.vrk"};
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
    form.RegisterDictionary("Codes", unchecked, form.TemplatePlace);
    // Registered as "Codes" and found as "CODES"; `verify` set false in the source reaches the
    // coder.
    auto* registered = dynamic_cast<TVexaCoder*>(FindDictionary("CODES"));
    ASSERT_NE(registered, nullptr);
    EXPECT_FALSE(registered->Verify);
    EXPECT_EQ(registered->Coder().blocks.size(), 2u);
    form.CloseReport(true);
  }
  // Closing and destroying the form removed the dictionary it registered from the registry.
  EXPECT_EQ(FindDictionary("codes"), nullptr);
  SetUiServices(nullptr);
}
#endif

}  // namespace
}  // namespace vexa
