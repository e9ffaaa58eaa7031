// Real browser windows with real pages: the external object, the bridge,
// further windows and dialogs, the window's procedures, menu and keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QProcess>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QUrl>
#include <QWidget>

#include "report/report_window.h"
#include "base/settings.h"
#include "base/testing/test_files.h"
#include "base/ui_services.h"
#include "shell/BrowUnit.h"
#include "shell/VexaBrowserExt.h"
#include "shell/page_bridge.h"
#include "shell/start_address.h"
#include "shell/shell_test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

using testing::OpenPage;
using testing::RunAsync;
using testing::ShellPage;
using testing::WaitFor;

// Each test gets the headless answers it prepares and its windows closed.
class BrowserWindows : public ::testing::Test {
 protected:
  void SetUp() override { SetUiServices(&ui_); }
  void TearDown() override {
    for (TVexaBrowserForm* form : TVexaBrowserForm::OpenForms()) delete form;
    SetUiServices(nullptr);
  }
  HeadlessUiServices ui_;
};

// Every call on the external object and on the objects it returns is awaited, since each answer
// comes back through the bridge. Names are matched without regard to case: the page sets Caption
// and reads caption, and calls both SUM and sum.
TEST_F(BrowserWindows, PagesDriveObjectsThroughTheExternalObject) {
  TVexaBrowserForm* form = OpenPage(ShellPage("blank.html"));
  const auto r = RunAsync(form, R"(
    const e = window.external;
    const t = await e.createObject('vexaFrameTest');
    t.Caption = 'x';
    const out = {};
    out.caption = await t.caption;
    out.sum = await t.SUM(2, 3);
    const child = await t.makeChild();
    out.child = await child.Caption;
    out.callback = await t.callBack(v => v * 10, 4);
    out.asyncCallback = await t.callBack(async v => { await null; return v + 1; }, 1);
    // Many calls back in a row: the page keeps getting its messages while
    // the program waits for each answer.
    out.many = 0;
    for (let i = 0; i < 30; ++i) out.many += await t.callBack(v => v, i);
    t.onEvent = (caption, value) => caption + ':' + value;
    out.event = await t.fire('v');
    const xml = await t.xmlOf('<a><b>1</b></a>');
    out.xmlText = xml.documentElement.firstChild.textContent;
    out.xml = xml.xml;
    out.kind = await t.kindOf(xml);
    out.isVexa = await e.isVexaBrowser;
    out.none = await e.createObject('NoSuchClass');
    const fail = async (f) => { try { await f(); return 'no error'; } catch (x) { return x.message; } };
    out.fail = await fail(() => t.fail('Сбой метода'));
    out.types = await fail(() => t.sum('abc', 1));
    out.thrown = await fail(() => t.callBack(() => { throw new Error('из страницы'); }, 1));
    out.count = await fail(() => t.sum(1, 2, 3));
    out.write = await fail(async () => { t.NoSuch = 1; });
    out.unknownRead = typeof t.NoSuch;
    return out;
  )");
  // settled and ok are asserted separately, so a script that never finished and one that threw
  // fail with different messages.
  ASSERT_TRUE(r.settled);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const QJsonObject o = r.value.toObject();
  EXPECT_EQ(o["caption"].toString(), "x");
  EXPECT_EQ(o["sum"].toInt(), 5);
  EXPECT_EQ(o["child"].toString(), "child of x");
  // callBack answers one more than the page's function returns: 4 * 10 gives 40, then 41; the
  // async case gives 1 + 1, then 3.
  EXPECT_EQ(o["callback"].toInt(), 41);
  EXPECT_EQ(o["asyncCallback"].toInt(), 3);
  // The thirty calls add up i + 1 for i from 0 to 29, that is 435 + 30 = 465, so a lost or
  // repeated answer shows in the total.
  EXPECT_EQ(o["many"].toInt(), 465);
  EXPECT_EQ(o["event"].toString(), "x:v");
  EXPECT_EQ(o["xmlText"].toString(), "1");
  EXPECT_EQ(o["xml"].toString(), "<a><b>1</b></a>");
  EXPECT_EQ(o["kind"].toString(), "Xml");
  EXPECT_EQ(o["isVexa"].toInt(), 1);
  // An unknown class name yields null rather than an exception.
  EXPECT_TRUE(o["none"].isNull());
  // An error raised by the program's method reaches the page as an exception carrying its message
  // text unchanged.
  EXPECT_EQ(o["fail"].toString(), "Сбой метода");
  // A wrong argument type, an exception thrown inside the page's own callback, a wrong argument
  // count and writing an unknown property each come back as their own message.
  EXPECT_EQ(o["types"].toString(), "Несоответствие типа.");
  EXPECT_EQ(o["thrown"].toString(), "из страницы");
  EXPECT_EQ(o["count"].toString(), "Недопустимое число параметров.");
  EXPECT_EQ(o["write"].toString(), "Неизвестное имя.");
  // Reading an unknown property is no error: on the page's side it is simply undefined.
  EXPECT_EQ(o["unknownRead"].toString(), "undefined");
}

TEST_F(BrowserWindows, CallsMadeBeforeTheChannelIsReadyAreAnswered) {
  TVexaBrowserForm* form = OpenPage(ShellPage("early.html"));
  // The page sets its title from the answer to a call made while it was still loading, so this
  // title shows that the early call was queued and answered rather than dropped.
  EXPECT_TRUE(WaitFor([&] { return form->windowTitle() == "early:1"; }));
  EXPECT_TRUE(WaitFor([&] { return form->Browser()->RunScript("window.earlyData").toString() == "set early"; }));
  // The string the page wrote early is also the form's data string on the program's side.
  EXPECT_EQ(form->DataString(), "set early");
}

TEST_F(BrowserWindows, NavigationReleasesThePagesHandles) {
  TVexaBrowserForm* form = OpenPage(ShellPage("blank.html"));
  const auto r = RunAsync(form, R"(
    window.kept = [];
    for (let i = 0; i < 5; ++i) window.kept.push(await window.external.createObject('vexaFrameTest'));
    return 5;
  )");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // Each object from createObject holds one handle in the bridge, so the five objects kept by the
  // page give a count of five.
  EXPECT_EQ(form->Browser()->Bridge()->HandleCount(), 5u);
  // The spy is made before Navigate so that the new page's loadFinished cannot be missed.
  QSignalSpy loaded(form->Browser()->page(), &QWebEnginePage::loadFinished);
  // The query string makes a new address for the same file.
  form->Navigate(ShellPage("blank.html") + "?again");
  ASSERT_TRUE(WaitFor([&] { return loaded.count() > 0 && form->DocumentReady(); }));
  // The old page's handles are released once the new page is ready, although the page itself never
  // let go of them.
  EXPECT_EQ(form->Browser()->Bridge()->HandleCount(), 0u);
}

TEST_F(BrowserWindows, HiddenWindowGivesBackItsDataString) {
  // Waits until the hidden window closes, then returns its data string: the page appends "+выход"
  // to the "вход" it was given.
  const std::string data = OpenBrowserWindow(ShellPage("hidden.html"), "вход", bwWaitClose, nullptr);
  EXPECT_EQ(data, "вход+выход");
}

TEST_F(BrowserWindows, ModalDialogReturnsItsValue) {
  TVexaBrowserForm* form = OpenPage(ShellPage("blank.html"));
  const auto r = RunAsync(form, R"(
    const answer = await window.showModalDialog('dialog.html', {n: 41, text: 'аргумент'},
                                                'dialogWidth: 320px; dialogHeight: 240px');
    const none = await window.external.showModalDialog('noreturn.html');
    return {answer, none};
  )");
  ASSERT_TRUE(r.settled);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const QJsonObject o = r.value.toObject();
  // dialog.html answers with n + 1, so 41 gives 42, and it appends "!" to the text argument.
  EXPECT_EQ(o["answer"].toObject()["sum"].toInt(), 42);
  EXPECT_EQ(o["answer"].toObject()["text"].toString(), "аргумент!");
  // A dialog that sets no returnValue gives 0. The -1 default makes a missing value fail the check
  // instead of passing as 0.
  EXPECT_EQ(o["none"].toInt(-1), 0);
}

TEST_F(BrowserWindows, CloseProcedureRefusesTheCloseBoxUntilTheNextPage) {
  TVexaBrowserForm* form = OpenPage(ShellPage("procs.html"));
  // Waits until the page has registered its procedures, so that the closes below meet them.
  ASSERT_TRUE(WaitFor([&] { return !form->PageProcedures().close.isEmpty() && !form->PageProcedures().popup.isEmpty(); }));
  // The QPointer becomes null once the form is deleted, which is how the test sees whether a close
  // went through.
  QPointer<TVexaBrowserForm> guard(form);
  form->close();
  form->close();
  // Each refused close still runs the page's procedure once, so two closes give a closeCount of 2.
  EXPECT_TRUE(WaitFor([&] { return form->Browser()->RunScript("window.closeCount").toInt() == 2; }));
  EXPECT_TRUE(guard && guard->isVisible());
  // Another page: the procedures of the previous one no longer apply.
  form->Navigate(ShellPage("blank.html"));
  // The title check makes sure the ready document is the new page and not the old one.
  ASSERT_TRUE(WaitFor([&] { return form->DocumentReady() && form->windowTitle() == "Пустая страница"; }));
  EXPECT_TRUE(form->PageProcedures().close.isEmpty());
  EXPECT_TRUE(form->PageProcedures().popup.isEmpty());
  EXPECT_TRUE(form->PageProcedures().minimize.isEmpty());
  form->close();
  // With no close procedure left, the close goes through and the form is deleted.
  EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
}

TEST_F(BrowserWindows, ContextMenuProcedureFillsAndAnswersTheMenu) {
  TVexaBrowserForm* form = OpenPage(ShellPage("procs.html"));
  ASSERT_TRUE(WaitFor([&] { return !form->PageProcedures().popup.isEmpty(); }));
  // The page background shows no menu at all.
  EXPECT_TRUE(form->ShowContextMenu(TContextMenuKind::Default, QPoint(5, 5)));
  EXPECT_EQ(form->LastPopup(), nullptr);
  ASSERT_TRUE(form->ShowContextMenu(TContextMenuKind::TextSelect, QPoint(20, 20)));
  // The popup appears only after the page's procedure has answered, so it is waited for.
  ASSERT_TRUE(WaitFor([&] { return form->LastPopup() != nullptr; }));
  QStringList captions;
  QAction* second = nullptr;
  for (QAction* a : form->LastPopup()->actions()) {
    // Separators are recorded as "-" so that the layout can be compared as one list.
    captions << (a->isSeparator() ? "-" : a->text());
    if (a->text().startsWith("Второй")) second = a;
  }
  ASSERT_GE(captions.size(), 3);
  // The caption with quotes shows that text from the page's procedure keeps its quotes on the way
  // into the menu.
  EXPECT_EQ(captions.mid(0, 3), (QStringList{"Первый", "-", "Второй \"в кавычках\""}));
  ASSERT_TRUE(second);
  // Choosing the item sends its caption and a further value back to the page, which stores them
  // joined by "|" in window.chosen.
  second->trigger();
  EXPECT_TRUE(WaitFor([&] {
    return form->Browser()->RunScript("window.chosen").toString() == "Второй \"в кавычках\"|para";
  }));
}

TEST_F(BrowserWindows, PageMessagesFollowTheWindowsRules) {
  TVexaBrowserForm* form = OpenPage(ShellPage("blank.html"));
  // One Cancel is queued, and only a question that actually reaches ui_ takes it.
  ui_.QueueMessageAnswer(MsgResult::Cancel);
  const auto r = RunAsync(form, R"(
    alert('A script on this page causes the browser to run slowly');
    const close = confirm('Веб-страница пытается закрыть окно. Закрыть это окно?');
    const asked = confirm('Продолжить?');
    return {close, asked};
  )");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // The alert and the close confirm are answered without asking anyone: close comes back true, and
  // the log below holds only the third question.
  EXPECT_TRUE(r.value.toObject()["close"].toBool());
  // The queued Cancel answers "Продолжить?", so that confirm returns false.
  EXPECT_FALSE(r.value.toObject()["asked"].toBool());
  ASSERT_EQ(ui_.Log().size(), 1u);
  EXPECT_EQ(ui_.Log()[0].text, "Продолжить?");
  // The caption is the page title between asterisks.
  EXPECT_EQ(ui_.Log()[0].caption, "*Пустая страница*");
}

TEST_F(BrowserWindows, WindowGeometryFromThePage) {
  TVexaBrowserForm* form = OpenPage(ShellPage("blank.html"));
  RunAsync(form, "window.resizeTo(800, 600); window.moveTo(0, 0); return 1;");
  // resizeTo sizes the browser area, not the whole form, so the check is made on Browser().
  EXPECT_TRUE(WaitFor([&] { return form->Browser()->size() == QSize(800, 600); }))
      << form->Browser()->width() << "x" << form->Browser()->height();
  // moveTo, by contrast, places the form itself.
  EXPECT_TRUE(WaitFor([&] { return form->pos() == QPoint(0, 0); }));
}

TEST_F(BrowserWindows, ScriptMenuItems) {
  TVexaBrowserForm* form = OpenPage(ShellPage("blank.html"));
  const auto r = RunAsync(form, R"(
    const e = window.external;
    const id = await e.AddMenuItem(0, 'Файл', 'Новый пункт', '', 'window.clicked = (window.clicked || 0) + 1', true, true, 'Ctrl+K');
    const same = await e.AddMenuItem(id, 'Файл', 'Переименованный', '*', '*');
    const replaced = await e.AddMenuItem(0, '&файл', 'Печать...', '', 'window.printed = 1');
    const own = await e.AddMenuItem(0, 'Отчеты', 'Открыть', '', 'window.opened = 1');
    return {id, same, replaced, own};
  )");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const QJsonObject o = r.value.toObject();
  // Passing the returned id back updates that item instead of adding a new one, so both calls give
  // the same id.
  EXPECT_EQ(o["id"].toInt(), o["same"].toInt());
  // The renamed item takes the original's place in the N1 menu rather than standing next to it.
  QList<QAction*> fileActions = form->MenuItem("N1")->menu()->actions();
  QAction* renamed = nullptr;
  for (QAction* a : fileActions) {
    if (a->text() == "Переименованный") renamed = a;
    EXPECT_NE(a->text(), "Новый пункт");
  }
  ASSERT_TRUE(renamed);
  // The built-in print item gave way to the page's.
  EXPECT_EQ(form->MenuItem("N3"), nullptr);
  // Ctrl+K typed in the page clicks the item, script kept through "*".
  QWidget* target = form->Browser()->focusProxy() ? form->Browser()->focusProxy() : form->Browser();
  QTest::keyClick(target, Qt::Key_K, Qt::ControlModifier);
  // The script given in the first call still runs after the rename, because '*' kept it.
  EXPECT_TRUE(WaitFor([&] { return form->Browser()->RunScript("window.clicked").toInt() == 1; }));
  // clearMenu takes every script item, in every category.
  ASSERT_TRUE(RunAsync(form, "await window.external.clearMenu('anything'); return 1;").ok);
  QStringList tops;
  for (QAction* a : form->menuBar()->actions()) tops << a->text();
  // Only the three built-in top menus remain.
  EXPECT_EQ(tops, (QStringList{"Файл", "Правка", "Вид"}));
  for (QAction* a : form->MenuItem("N1")->menu()->actions()) EXPECT_NE(a->text(), "Переименованный");
}

TEST_F(BrowserWindows, CtrlFOpensTheFindDialogThroughTheMenu) {
  TVexaBrowserForm* form = OpenPage(ShellPage("blank.html"));
  QWidget* target = form->Browser()->focusProxy() ? form->Browser()->focusProxy() : form->Browser();
  // Ctrl+F typed in the page is handled by the form and goes through the menu's find item.
  QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // The find dialog is a separate top-level window, so it is looked up among all of them by
      // its type, title and visibility.
      if (qobject_cast<QDialog*>(w) && w->windowTitle() == "Найти" && w->isVisible()) return true;
    }
    return false;
  }));
}

TEST_F(BrowserWindows, ExternalObjectMembers) {
  // The generator is shared by all windows. After the reset, each read takes the next number,
  // whichever window reads it, so a, b, a read 0, 1, 2.
  TVexaBrowser::ResetGenerator();
  TVexaBrowserForm* a = OpenPage(ShellPage("blank.html"));
  TVexaBrowserForm* b = OpenPage(ShellPage("blank.html"));
  auto read = [](TVexaBrowserForm* f) { return RunAsync(f, "return await window.external.generator;").value.toInt(-1); };
  EXPECT_EQ(read(a), 0);
  EXPECT_EQ(read(b), 1);
  EXPECT_EQ(read(a), 2);
  a->showMaximized();
  const auto r = RunAsync(a, R"(
    const e = window.external;
    return {restore: await e.restoreWindow(false), file: await e.selectFile('Открыть', 'Все файлы|*.*', 'default.xml'),
            saveText: await e.saveText('x', 'y'), opener: await e.opener};
  )");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_FALSE(r.value.toObject()["restore"].toBool());
  // With headless answers, the file choice comes back empty.
  EXPECT_EQ(r.value.toObject()["file"].toString(), "");
  EXPECT_TRUE(r.value.toObject()["opener"].isNull());
  // findWindow below looks for this name.
  b->Browser()->RunScript("window.name = 'второе'");
  const auto found = RunAsync(a, R"(
    const w = await window.external.findWindow('ВТОРОЕ');
    const missing = await window.external.findWindow('нет такого');
    await w.executeScript('window.touched = 7');
    return {found: w !== null, missing};
  )");
  ASSERT_TRUE(found.ok) << found.error.toStdString();
  EXPECT_TRUE(found.value.toObject()["found"].toBool());
  EXPECT_TRUE(found.value.toObject()["missing"].isNull());
  // executeScript on the found window ran in b's page.
  EXPECT_EQ(b->Browser()->RunScript("window.touched").toInt(), 7);
}

TEST_F(BrowserWindows, NewWindowsAndBackgroundScripts) {
  TVexaBrowserForm* form = OpenPage(ShellPage("blank.html"));
  // Counted first, because the new form joins OpenForms only after the page's window.open has been
  // handled.
  const size_t before = TVexaBrowserForm::OpenForms().size();
  form->Browser()->RunScript("window.open('procs.html', '_blank')", false);
  ASSERT_TRUE(WaitFor([&] { return TVexaBrowserForm::OpenForms().size() == before + 1; }));
  // The newest form is the last one in OpenForms.
  TVexaBrowserForm* opened = TVexaBrowserForm::OpenForms().back();
  ASSERT_TRUE(WaitFor([&] { return opened->DocumentReady(); }));
  // The opened form remembers the browser of the page that called window.open.
  EXPECT_EQ(opened->Opener(), form->Browser());
  EXPECT_TRUE(opened->isVisible());
  EXPECT_EQ(opened->windowTitle(), "Процедуры окна");
  // The opened page's external object reaches its opener's window.
  const auto r = RunAsync(opened, R"(
    const o = await window.external.opener;
    await o.executeScript('window.fromChild = 5');
    await window.external.executeScript('window.bg = 1', 'BGSCRIPT');
    let failed = '';
    try { await window.external.executeScript('x', 'VBScript'); } catch (e) { failed = e.message; }
    return failed;
  )");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // Any script language other than the accepted ones is refused with an error that names it.
  EXPECT_EQ(r.value.toString(), "Язык сценариев не поддерживается: VBScript");
  EXPECT_EQ(form->Browser()->RunScript("window.fromChild").toInt(), 5);
  // The script sent with 'BGSCRIPT' lands in the page later, so it is waited for rather than read
  // at once.
  EXPECT_TRUE(WaitFor([&] { return opened->Browser()->RunScript("window.bg").toInt() == 1; }));
}

TEST_F(BrowserWindows, PrintsThePageWithHeaderAndFooter) {
  TVexaBrowserForm* form = OpenPage(ShellPage("blank.html"));
  const std::string dir = ::vexa::testing::FreshFolder("print-page");
  const QString pdf = QString::fromStdString(dir + "/page.pdf");
  // The header's codes are filled in while printing; the page count is expected to appear as "Стр.
  // 1 из 1".
  form->Browser()->PrintHeader = "&w&bСтр. &p из &P";
  form->Browser()->PrintFooter = "Подвал страницы";
  ASSERT_TRUE(form->Browser()->PrintToPdfFile(pdf));
  QProcess text;
  // pdftotext must be on the path. -layout keeps the lines, and "-" writes the text to standard
  // output.
  text.start("pdftotext", {"-layout", pdf, "-"});
  // Waits up to 60 seconds for the conversion.
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(printed.contains("Пустая страница")) << printed.toStdString();
  EXPECT_TRUE(printed.contains("Стр. 1 из 1")) << printed.toStdString();
  EXPECT_TRUE(printed.contains("Подвал страницы")) << printed.toStdString();
  // Without header and footer the page's text stays text.
  form->Browser()->PrintHeader.clear();
  form->Browser()->PrintFooter.clear();
  // Overwrites the same file.
  ASSERT_TRUE(form->Browser()->PrintToPdfFile(pdf));
  text.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  // Without header and footer, the page's own words can still be pulled out as text.
  EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains("Проверочная страница окна"));
}

TEST_F(BrowserWindows, ModalWindowAwaitedForItsDataRemembersPlacement) {
  const QString page = ShellPage("hidden.html");
  // bwWaitClose with bwShow shows the window application-modal and waits for it;
  // bwRememberPlacement keeps where it stood.
  const std::string data =
      OpenBrowserWindow(page, "модально", bwWaitClose | bwShow | bwRememberPlacement, nullptr);
  EXPECT_EQ(data, "модально+выход");
  // Its placement went under the key of its address.
  EXPECT_TRUE(TSettingsStore::Default()
                  .Read(SettingsScope::User, PlacementKeyFor(page).toStdString(), "Width")
                  .has_value());
  EXPECT_EQ(TSettingsStore::Default().Read(SettingsScope::User, PlacementKeyFor(page).toStdString(), "State"), "0");
}

// A report window whose saved state and answer to closing are set by the test. It records each
// close as "save" or "discard".
class FakeReport : public QWidget, public IReportWindow {
 public:
  explicit FakeReport(bool saved, std::string caption = "Форма") : saved_(saved), caption_(std::move(caption)) {}
  bool IsSaved() override { return saved_; }
  std::string ReportCaption() override { return caption_; }
  bool CloseReport(bool discard) override {
    closedWith.push_back(discard ? "discard" : "save");
    // Closing with discard always succeeds; saving fails only while failSave is set.
    return !failSave || discard;
  }
  std::vector<std::string> closedWith;
  bool failSave = false;

 private:
  bool saved_;
  std::string caption_;
};

TEST_F(BrowserWindows, MainCloseCheckAsksOnceForAllReportWindows) {
  // The reports below are never handed to main, so MainCloseCheck finds them on its own.
  TMainVexaBrowserForm main("about:blank", true);
  FakeReport saved(true, "Форма F1"), changed(false, "Форма F2"), failing(false, "Форма F3");
  failing.failSave = true;
  ui_.QueueMessageAnswer(MsgResult::Cancel);
  // Cancel refuses the close, and no report is closed.
  EXPECT_FALSE(main.MainCloseCheck());
  EXPECT_TRUE(saved.closedWith.empty() && changed.closedWith.empty());
  // The question names the forms with unsaved changes.
  ASSERT_EQ(ui_.Log().size(), 1u);
  const std::string& text = ui_.Log()[0].text;
  // rfind from position 0 equals 0 only when the text starts with the question.
  EXPECT_EQ(text.rfind("Сохранить изменения?", 0), 0u) << text;
  EXPECT_NE(text.find("Форма F2"), std::string::npos) << text;
  EXPECT_NE(text.find("Форма F3"), std::string::npos) << text;
  // The already saved F1 is left out of the list.
  EXPECT_EQ(text.find("Форма F1"), std::string::npos) << text;
  // A save that fails keeps the program open.
  ui_.QueueMessageAnswer(MsgResult::Yes);
  // Yes closes the reports by saving. F3's failed save turns the whole check false.
  EXPECT_FALSE(main.MainCloseCheck());
  EXPECT_EQ(changed.closedWith, (std::vector<std::string>{"save"}));
  EXPECT_EQ(failing.closedWith, (std::vector<std::string>{"save"}));
  failing.failSave = false;
  ui_.QueueMessageAnswer(MsgResult::Yes);
  // Once saving works, the check passes. The saved report was closed with "save" in both Yes
  // rounds, so it holds two entries.
  EXPECT_TRUE(main.MainCloseCheck());
  EXPECT_EQ(saved.closedWith, (std::vector<std::string>{"save", "save"}));
}

TEST_F(BrowserWindows, WithoutAnAddressTheMainWindowSaysWhatToDo) {
  TMainVexaBrowserForm main(QString::fromUtf8(kNoStartAddress), true);
  main.Start();
  ASSERT_TRUE(WaitFor([&] { return main.DocumentReady(); }));
  EXPECT_EQ(main.Browser()->RunScript("document.body.textContent").toString(),
            "Для запуска используйте правильную ссылку");
  // With no start address, the page shows the instruction and the window stays hidden.
  EXPECT_FALSE(main.isVisible());
}

TEST_F(BrowserWindows, MainCloseCheckClosesSavedReportsWithoutAsking) {
  TMainVexaBrowserForm main("about:blank", true);
  FakeReport a(true), b(true);
  // When all reports are saved, no question is asked and each report is closed with discard.
  EXPECT_TRUE(main.MainCloseCheck());
  EXPECT_TRUE(ui_.Log().empty());
  EXPECT_EQ(a.closedWith, (std::vector<std::string>{"discard"}));
  EXPECT_EQ(b.closedWith, (std::vector<std::string>{"discard"}));
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// The demo's start page, driven as a user would: the steps write the same
// files the demo's script writes.
TEST_F(BrowserWindows, StartPageDrivesTheDemoApplication) {
  const std::string out = ::vexa::testing::FreshFolder("start-page");
  // The output folder reaches the page in its out query parameter.
  const QString page = QUrl::fromLocalFile(QString::fromStdString(vexa::testing::SourceDir() + "/examples/index.html")).toString() +
                       "?out=" + QString::fromStdString(out);
  TVexaBrowserForm* form = OpenPage(page);
  EXPECT_EQ(form->windowTitle(), "Отчетность: пример");
  // Clicks a button by id without waiting for its script, then waits up to 60 seconds for the log
  // to show the given text.
  auto click = [&](const char* id, const char* logged) {
    form->Browser()->RunScript(QStringLiteral("document.getElementById('%1').click()").arg(id), false);
    return WaitFor([&] { return form->Browser()->RunScript("document.getElementById('log').textContent")
                                    .toString().contains(QString::fromUtf8(logged)); }, 60000);
  };
  ASSERT_TRUE(click("consolidate", "Сводный отчет по двум компаниям"));
  ASSERT_TRUE(click("check", "соотношения проверены"));
  // After both steps, the log must not contain "Ошибка".
  EXPECT_EQ(form->Browser()->RunScript("document.getElementById('log').textContent").toString().contains("Ошибка"),
            false);
  for (const char* file : {"alfa/F1.vrk", "alfa/F2.vrk", "alfa/F3.vrk", "alfa/errors.xml", "beta/F1.vrk",
                           "svod/F1.vrk", "svod/F2.vrk", "svod/F3.vrk"}) {
    // Each written file must match its counterpart under examples/expected.
    EXPECT_EQ(::vexa::testing::ReadFile(out + "/" + file),
              ::vexa::testing::ReadFile((vexa::testing::SourceDir() + "/examples/expected/") + file))
        << file;
  }
  // The check step also fills the errors table.
  const int rows = form->Browser()->RunScript("document.getElementById('errors').tBodies[0].rows.length").toInt();
  EXPECT_GT(rows, 0);
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// What a person sees: the start page in the window and the window's menu.
// The pictures are kept in the build folder (screenshots/) for a look.
TEST_F(BrowserWindows, StartPageAndMenuRender) {
  const QString dir = QString::fromStdString(vexa::testing::BinaryDir() + "/screenshots");
  // mkpath creates the folder and its parents, and does nothing if they already exist.
  QDir().mkpath(dir);
  // The main window: the start page and no menu bar.
  TMainVexaBrowserForm main(QUrl::fromLocalFile(QString::fromStdString(vexa::testing::SourceDir() + "/examples/index.html")).toString(),
                            false);
  main.resize(1000, 640);
  main.Start();
  ASSERT_TRUE(WaitFor([&] { return main.DocumentReady(); }));
  EXPECT_FALSE(main.HasMenuBar());
  QImage shot;
  // The page paints a moment after it has loaded, across the whole width.
  ASSERT_TRUE(WaitFor([&] {
    shot = main.grab().toImage();
    return shot.pixelColor(QPoint(20, 10)) == QColor(0x2d, 0x4f, 0x7c) &&
           shot.pixelColor(QPoint(shot.width() - 20, 10)) == QColor(0x2d, 0x4f, 0x7c);
  }, 20000));
  EXPECT_EQ(main.windowTitle(), "Отчетность: пример");
  shot.save(dir + "/start-page.png");
  TVexaBrowserForm* form = OpenPage(ShellPage("blank.html"));
  // N7 and N18 are the menus saved below as menu-view and menu-scale.
  QMenu* file = form->MenuItem("N7")->menu();
  file->popup(form->mapToGlobal(QPoint(40, 20)));
  QMenu* scale = form->MenuItem("N18")->menu();
  scale->popup(form->mapToGlobal(QPoint(200, 40)));
  // Only the last popup shown is waited for.
  ASSERT_TRUE(WaitFor([&] { return scale->isVisible(); }));
  file->grab().save(dir + "/menu-view.png");
  scale->grab().save(dir + "/menu-scale.png");
  QStringList captions;
  for (QAction* a : scale->actions()) captions << (a->isSeparator() ? "-" : a->text());
  // Zoom in and zoom out, a separator, then fixed scales from 500% down to 50%.
  EXPECT_EQ(captions, (QStringList{"Увеличить", "Уменьшить", "-", "500%", "400%", "300%", "200%", "100%", "90%", "80%",
                                   "70%", "60%", "50%"}));
  // Both popups are hidden so that none stays open into the next test.
  file->hide();
  scale->hide();
}

}  // namespace
}  // namespace vexa
