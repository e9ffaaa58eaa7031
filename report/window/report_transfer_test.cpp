// The report window over a server that stalls: loading and saving wait
// with the window's events running, end with the stall error, load nothing
// of a half-read file and never count an unfinished upload as saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "base/settings.h"
#include "base/transfer_wait.h"
#include "report/window/report_form.h"
#include "report/window/window_test_support.h"
#include "services/test_http_server.h"

namespace vexa {
namespace {

using testing::RecordedRequest;
using testing::Reply;
using testing::TestHttpServer;

const char kStalled[] = "Сервер 127.0.0.1 не отвечает 1 с. Передача данных прервана";
const std::string kOldFile =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n<form id=\"W1\"><table id=\"T1\"><line id=\"1\">"
    "<col id=\"1\">31</col></line></table></form>\n</root>\n";

// Headless answers, with the application's events handled as the program's
// own services handle them.
class PumpingUi : public HeadlessUiServices {
 public:
  void ProcessEvents() override {
    HeadlessUiServices::ProcessEvents();
    QApplication::processEvents();
  }
  void ProcessEventsExceptInput() override {
    HeadlessUiServices::ProcessEvents();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
};

class ReportTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUiServices(&ui);
    ASSERT_TRUE(TSettingsStore::Default().Write(SettingsScope::User, kNetworkSettingsKey, "StallTimeout", "1"));
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
    ticker.start();
    form.Session().TemplateName = testing::WindowFixture("form.vrk");
    form.Session().DataFiles = {"W1.xml"};
    form.OnAfterSave = [this](bool automatic) { saves.push_back(automatic); };
  }
  void TearDown() override {
    form.CloseReport(true);
    TSettingsStore::Default().DeleteValue(SettingsScope::User, kNetworkSettingsKey, "StallTimeout");
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> texts;
    for (const auto& r : ui.Log()) {
      if (r.kind == "message") texts.push_back(r.text);
    }
    return texts;
  }

  testing::TScopedHeadlessUi headless;  // forgets the windows' settings
  PumpingUi ui;
  QTimer ticker;
  int ticks = 0;
  TReportForm form;
  std::vector<bool> saves;
};

// A data file that arrives a byte a second after its first part: the
// window shows the error and none of the part it had.
TEST_F(ReportTransferTest, LoadFromAStalledServerLoadsNothing) {
  const size_t cut = kOldFile.find("</col>") + 6;
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kOldFile.size()) + "\r\n\r\n";
  TestHttpServer server([&](const RecordedRequest&) { return Reply{head + kOldFile, false, false, 1000, head.size() + cut}; });
  form.Session().DataPlace = "http://" + server.Host() + "/data";
  EXPECT_ANY_THROW(form.EditReport("", ""));
  EXPECT_EQ(Errors(), std::vector<std::string>{kStalled});
  EXPECT_GT(ticks, 5);  // a frozen loop gives none
  EXPECT_EQ(testing::CellText(form.Grid(), 2, 1), "");
}

// Saving and autosaving to a server that takes the upload and never
// answers: the error, the connection dropped, the changes still unsaved.
TEST_F(ReportTransferTest, SaveToAStalledServerKeepsTheChangesUnsaved) {
  TestHttpServer server([](const RecordedRequest& r) {
    if (r.Header("vexa-FS-command") == "get") return TestHttpServer::Answer(200, kOldFile);
    return Reply{"", false, true};
  });
  form.Session().DataPlace = "vexafs://" + server.Host() + "/data";
  form.EditReport("", "");
  EXPECT_EQ(testing::CellText(form.Grid(), 2, 1), "31");
  testing::TypeInto(form.GridWidget(), 2, 1, "32");
  for (bool automatic : {false, true}) {
    SCOPED_TRACE(automatic ? "autosave" : "save");
    ticks = 0;
    try {
      if (automatic) {
        form.AutosaveTick();
      } else {
        form.SaveCommand();
      }
      ADD_FAILURE() << "saved";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), kStalled);
    }
    EXPECT_GT(ticks, 5);  // a frozen loop gives none
    EXPECT_FALSE(form.IsSaved());
    EXPECT_TRUE(saves.empty());
    EXPECT_TRUE(testing::WaitUntil([&] { return server.Abandoned() == (automatic ? 2 : 1); }));
  }
  EXPECT_EQ(testing::CellText(form.Grid(), 2, 1), "32");
}

}  // namespace
}  // namespace vexa
