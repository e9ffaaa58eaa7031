// The shell's rules that need no window: dialog features, the URL-action
// policy and trust, versions, command line and start address, print codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/fs_util.h"
#include "base/program_files.h"
#include "base/testing/test_files.h"
#include "base/work_folders.h"
#include "shell/SecurityManager.h"
#include "shell/WebBrowserEx.h"
#include "shell/modal_features.h"
#include "shell/qt_ui_services.h"
#include "shell/start_address.h"
#include "shell/version_list.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;

TEST(ModalFeatures, SizesPositionsAndDefaults) {
  struct Case {
    const char* features;
    int width, height, left, top;
    bool scroll, status;
  };
  // Screen 1000 x 800; defaults 600 x 450, centred.
  const Case cases[] = {
      {"dialogWidth: 50%; dialogHeight: 300px; center: no; dialogLeft: 10; dialogTop: 20", 500, 300, 10, 20, true,
       false},
      {"dialogHeight: abcpx", 600, 520, 200, 140, true, false},
      {"dialogWidth: x%", 500, 450, 250, 175, true, false},
      {"dialogHeight: big", 600, 500, 200, 150, true, false},
      // Centring overrides dialogLeft and dialogTop; rounding toward zero.
      {"dialogWidth:301px;dialogLeft:5;dialogTop:7", 301, 450, 349, 175, true, false},
      {"scroll:no;status:yes;resizable:yes", 600, 450, 200, 175, false, true},
      // The list ends at the first empty item.
      {"dialogWidth:100px;;dialogHeight:100px", 100, 450, 450, 175, true, false},
      {"DIALOGWIDTH: 25% ; CENTER: OFF", 250, 450, 375, 175, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.features);
    const TModalFeatures f = ParseModalFeatures(c.features, 1000, 800);
    const TDialogGeometry g = PlaceModalDialog(f, 1000, 800, 600, 450);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.left, c.left);
    EXPECT_EQ(g.top, c.top);
    EXPECT_EQ(f.scrollBars, c.scroll);
    EXPECT_EQ(f.statusBar, c.status);
    EXPECT_FALSE(f.fixedSize);
  }
}

TEST(ModalFeatures, RelativeAddressesFollowTheOpener) {
  EXPECT_EQ(ResolveDialogAddress("dlg.html", "file:///app/pages/main.html"), "file:///app/pages/dlg.html");
  EXPECT_EQ(ResolveDialogAddress("dlg.html", "C:\\app\\main.html"), "C:\\app\\dlg.html");
  EXPECT_EQ(ResolveDialogAddress("dlg.html", "about:blank"), "dlg.html");
  EXPECT_EQ(ResolveDialogAddress("HTTP://srv/x.html", "file:///app/main.html"), "HTTP://srv/x.html");
  // Absolute addresses of other schemes are not glued to the opener's folder.
  EXPECT_EQ(ResolveDialogAddress("vexafs://srv/app/d.htm", "file:///app/main.html"), "vexafs://srv/app/d.htm");
  EXPECT_EQ(ResolveDialogAddress("https://srv/d.htm", "file:///app/main.html"), "https://srv/d.htm");
}

TEST(SecurityManager, UrlActionsAnswerFromThePolicy) {
  TSecurityManager manager;
  manager.UrlPolicy.CrossDomainData = TAllowDisAllowPolicyOption::Disallow;
  struct Case {
    uint32_t action;
    int32_t result;
    uint32_t policy;
  };
  const Case cases[] = {
      {0x1200, kSOk, 0},       {0x13FF, kSOk, 0},        {0x1C00, kSOk, 0x30000}, {0x1605, kSOk, 0x30000},
      {0x1602, kSOk, 0},       {0x1603, kSOk, 0},        {0x1406, kSOk, 3},       {0x1400, kSOk, 0},
      {0x15FF, kSOk, 0},       {0x1000, kInetEDefaultAction, 99}, {0x1D00, kInetEDefaultAction, 99},
  };
  for (const Case& c : cases) {
    uint32_t policy = 99;
    EXPECT_EQ(manager.ProcessUrlAction(c.action, &policy, 4), c.result) << std::hex << c.action;
    EXPECT_EQ(policy, c.policy) << std::hex << c.action;
  }
  uint32_t untouched = 99;
  EXPECT_EQ(manager.ProcessUrlAction(0x1406, &untouched, 3), kSFalse);
  EXPECT_EQ(untouched, 99u);
  // The program's own settings allow cross-domain data even though 0x1406
  // lies in the scripting range.
  uint32_t allowed = 99;
  EXPECT_EQ(TSecurityManager().ProcessUrlAction(0x1406, &allowed, 4), kSOk);
  EXPECT_EQ(allowed, 0u);
}

TEST(SecurityManager, TrustFollowsTheStartAddressAndTheConfiguredServers) {
  const QStringList http = TrustedPrefixes("http://reports.local:8081/app/index.html");
  const QStringList vexafs = TrustedPrefixes("vexafs://srv/app/index.htm", " reports:9000 ; Other.Host;");
  const QStringList linked = TrustedPrefixes("vexafs://srv/app/index.htm", "reports:9000", false);
  const struct {
    const QStringList& prefixes;
    const char* address;
    bool trusted;
  } cases[] = {
      {http, "file:///home/u/app/x.html", true},
      {http, "http://reports.local:8081/other/page.html", true},
      {http, "HTTP://Reports.Local:8081/a", true},
      {http, "http://reports.local/app/index.html", false},
      {http, "http://reports.local:8081@evil.example/", false},
      {http, "http://reports.local:80810/", false},
      {http, "https://example.org/", false},
      // A "vexafs:" page is trusted only from a server the configuration names.
      {http, "vexafs://srv/app/main.htm", false},
      {vexafs, "vexafs://srv/app/main.htm", true},
      {vexafs, "vexafs://srv:8080/app/main.htm", true},
      {vexafs, "vexafs://user:secret@srv/app/main.htm", true},
      {vexafs, "vexafs://srv:9999/evil.html", false},
      {vexafs, "vexafs://srv.evil.example/evil.html", false},
      {vexafs, "vexafs://srv@evil.example/evil.html", false},
      {vexafs, "vexafs://reports:9000/a.htm", true},
      {vexafs, "vexafs://reports/a.htm", false},
      {vexafs, "vexafs://other.host/a.htm", true},
      {vexafs, "http://srv/app/main.htm", false},
      // A start address handed over by the desktop makes nothing trusted.
      {linked, "vexafs://srv/app/main.htm", false},
      {linked, "vexafs://reports:9000/a.htm", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTrustedAddress(QUrl(c.address), c.prefixes), c.trusted) << c.address;
  EXPECT_FALSE(IsTrustedAddress(QUrl("about:blank"), TrustedPrefixes("")));
  // Origins as the engine reports the initiator of a request.
  EXPECT_TRUE(IsTrustedOrigin(QUrl("vexafs://reports:9000"), vexafs));
  EXPECT_FALSE(IsTrustedOrigin(QUrl("vexafs://127.0.0.1:9000"), vexafs));
  EXPECT_FALSE(IsTrustedOrigin(QUrl("null"), vexafs));
  EXPECT_FALSE(IsTrustedOrigin(QUrl("http://127.0.0.1:5000"), vexafs));
}

TEST(SecurityManager, OnlyTrustedPagesGoIntoTheProgramsScheme) {
  const QStringList prefixes = TrustedPrefixes("vexafs://srv/index.htm");
  const QUrl trustedTarget("vexafs://srv/f.htm"), otherTarget("vexafs://127.0.0.1:9999/evil.html");
  const QUrl web("http://127.0.0.1:5000/");
  for (TNavigationKind kind : {TNavigationKind::Program, TNavigationKind::Page, TNavigationKind::Redirect}) {
    EXPECT_TRUE(IsNavigationAllowed(web, kind, false, prefixes));
  }
  EXPECT_TRUE(IsNavigationAllowed(otherTarget, TNavigationKind::Program, false, prefixes));
  EXPECT_TRUE(IsNavigationAllowed(otherTarget, TNavigationKind::Page, true, prefixes));
  EXPECT_FALSE(IsNavigationAllowed(trustedTarget, TNavigationKind::Page, false, prefixes));
  EXPECT_FALSE(IsNavigationAllowed(otherTarget, TNavigationKind::Page, false, prefixes));
  EXPECT_TRUE(IsNavigationAllowed(trustedTarget, TNavigationKind::Redirect, false, prefixes));
  EXPECT_FALSE(IsNavigationAllowed(otherTarget, TNavigationKind::Redirect, true, prefixes));
}

TEST(SecurityManager, DesktopLinksOpenOnlyConfiguredServers) {
  EXPECT_EQ(LinkStartAddress("vexafs://reports:9000/app/index.htm", "reports:9000"),
            "vexafs://reports:9000/app/index.htm");
  for (const char* address : {"vexafs://evil:9000/app/index.htm", "vexafs://reports/app/index.htm",
                              "http://reports:9000/", "file:///tmp/evil.html"}) {
    const QString shown = LinkStartAddress(address, "reports:9000");
    EXPECT_TRUE(shown.startsWith("about:Ссылка ведет на сервер, которому программа не доверяет")) << address;
  }
  // The password of a link is not shown.
  EXPECT_FALSE(LinkStartAddress("vexafs://u:secret@evil/a.htm", "").contains("secret"));
}

TEST(VersionList, ComparesTwoPartsAndListsNewer) {
  EXPECT_EQ(CompareVersions("2.4.7", "2.4"), 0);
  EXPECT_GT(CompareVersions("2.5", "2.4"), 0);
  EXPECT_LT(CompareVersions("", "0.1"), 0);
  EXPECT_EQ(CompareVersions("x.y", "0.0"), 0);
  EXPECT_GT(CompareVersions("10.0", "9.9"), 0);
  const auto list = ParseVersionList(
      "<history><version id='2.4.7'><date>01.01.2026</date><features>a</features></version>"
      "<version id='2.5' sha256='ABCD'><date>02.02.2026</date><features>b</features><features>c</features>"
      "</version></history>");
  const auto newer = NewerVersions(list, "2.4");
  ASSERT_EQ(newer.size(), 1u);
  EXPECT_EQ(newer[0].id, "2.5");
  EXPECT_EQ(newer[0].date, "02.02.2026");
  EXPECT_EQ(newer[0].sha256, "abcd");
  EXPECT_EQ(newer[0].features, (std::vector<std::string>{"b", "c"}));
  EXPECT_THROW(ParseVersionList("<history><version"), std::runtime_error);
}

TEST(VersionList, DownloadNames) {
  EXPECT_EQ(DownloadAddress("http://srv/setup.exe", "zip"), "http://srv/setup.zip");
  EXPECT_EQ(DownloadAddress("http://srv/SETUP.EXE?x=1", "rar"), "http://srv/SETUP.rar");
  EXPECT_EQ(DownloadAddress("http://srv/setup.msi", "zip"), "http://srv/setup.msi");
  EXPECT_EQ(DownloadFileName("/d", "setup.exe", "2.5 beta", "zip"), "/d/setup_2_5_beta.zip");
}

TEST(CommandLine, PositionalParameters) {
  const TCommandLine none = ParseCommandLine({});
  EXPECT_EQ(none.startAddress, "about:Для запуска используйте правильную ссылку");
  const TCommandLine c = ParseCommandLine({"file:///a/index.html", "app.ICO", "one.dll", "HIDDEN", "two.DLL", "x.Dll"});
  EXPECT_EQ(c.startAddress, "file:///a/index.html");
  EXPECT_EQ(c.iconFile, "app.ICO");
  EXPECT_EQ(c.modules, (std::vector<std::string>{"one.dll", "two.DLL"}));
  EXPECT_TRUE(c.hidden);
  EXPECT_FALSE(c.registrationSwitch);
  EXPECT_FALSE(ParseCommandLine({"a", "hidden"}).hidden);
  EXPECT_TRUE(ParseCommandLine({"/REGSERVER"}).registrationSwitch);
  // The desktop entry's switch marks the address as handed over; the
  // parameters after it count as usual.
  const TCommandLine link = ParseCommandLine({"--link", "vexafs://srv/a.htm", "HIDDEN"});
  EXPECT_TRUE(link.fromLink);
  EXPECT_EQ(link.startAddress, "vexafs://srv/a.htm");
  EXPECT_TRUE(link.hidden);
  EXPECT_FALSE(c.fromLink);
  // A module that does not load is passed over.
  EXPECT_EQ(RegisterCommandLineModules({"/no/such/module.dll"}), 0);
}

// Started without an address the program shows the demo: the installed
// one writes into the user's folder (its pages are read-only), the build's
// keeps its page's default; with no demo there is the instruction text.
TEST(CommandLine, WithoutAnAddressTheDemoStartPageOpens) {
  const std::string root = testing::FreshFolder("start-without-address") + "/a b+c";
  testing::WriteFile(root + "/usr/share/vexa/examples/index.html", "<html></html>");
  ASSERT_TRUE(MakeDirs(root + "/usr/bin"));
  const TProgramLayout installed = ProgramLayoutFor(root + "/usr/bin", "/nowhere");
  ASSERT_TRUE(installed.installed);
  EXPECT_EQ(StartAddressWithout(installed, "/home/u/.local/share/vexa/demo-output"),
            "file://" + root.substr(0, root.size() - 5) + "a%20b+c/usr/share/vexa/examples/index.html" +
                "?out=%2Fhome%2Fu%2F.local%2Fshare%2Fvexa%2Fdemo-output");
  const std::string odd = StartAddressWithout(installed, "/tmp/д & x+y");
  EXPECT_TRUE(odd.ends_with("?out=%2Ftmp%2F%D0%B4%20%26%20x%2By")) << odd;

  const TProgramLayout build = ProgramLayoutFor(root + "/build", root + "/usr/share/vexa");
  ASSERT_FALSE(build.installed);
  EXPECT_EQ(StartAddressWithout(build, "/ignored"), "file://" + root.substr(0, root.size() - 5) +
                                                        "a%20b+c/usr/share/vexa/examples/index.html");
  EXPECT_EQ(StartAddressWithout(ProgramLayoutFor(root + "/build", "/nowhere"), "/x"), kNoStartAddress);
  // This test program is a build: the checkout's demo.
  EXPECT_EQ(DefaultStartAddress(), StartAddressWithout(ProgramLayout(), ""));
  EXPECT_NE(DefaultStartAddress(), kNoStartAddress);
}

TEST(CommandLine, CompiledHelpStartAddressIsCopiedOnce) {
  const std::string dir = testing::FreshFolder("chm-rewrite");
  const std::string source = dir + "/forms.dat";
  testing::WriteFile(source, "ITSF-not-really");
  const std::string address = "mk:@MSITStore:" + source + "::/index.htm";
  const std::string copy = GetWorkFolder("pvchms") + "/forms.chm";
  std::filesystem::remove(copy);
  EXPECT_EQ(RewriteCompiledHelpAddress(address), "mk:@MSITStore:" + copy + "::/index.htm");
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(source));
  // An unchanged source is not copied again.
  testing::WriteFile(copy, "marker");
  fs::last_write_time(copy, fs::last_write_time(source));
  RewriteCompiledHelpAddress(address);
  EXPECT_EQ(testing::ReadFile(copy), "marker");
  // A newer source is.
  fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(5));
  RewriteCompiledHelpAddress(address);
  EXPECT_EQ(testing::ReadFile(copy), "ITSF-not-really");
  // Files already named .chm, and missing files, stay as they are.
  EXPECT_EQ(RewriteCompiledHelpAddress("mk:@MSITStore:/x/help.CHM::/a.htm"), "mk:@MSITStore:/x/help.CHM::/a.htm");
  EXPECT_EQ(RewriteCompiledHelpAddress("mk:@MSITStore:/no/such.dat::/a.htm"), "mk:@MSITStore:/no/such.dat::/a.htm");
}

TEST(Printing, HeaderAndFooterCodes) {
  EXPECT_EQ(ExpandPrintCodes("&w&bСтр. &p из &P", "Форма 1", "file:///f.html", 2, 5),
            QString("Форма 1\tСтр. 2 из 5"));
  EXPECT_EQ(ExpandPrintCodes("&u && &x", "", "file:///f.html", 1, 1), QString("file:///f.html & &x"));
}

TEST(FileDialogs, FilterText) {
  EXPECT_EQ(QtNameFilters("Все файлы|*.*"), "Все файлы (*.*)");
  EXPECT_EQ(QtNameFilters("Отчеты|*.xml;*.vrk|Текст|*.txt"), "Отчеты (*.xml *.vrk);;Текст (*.txt)");
}

}  // namespace
}  // namespace vexa
