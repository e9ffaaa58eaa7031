/*
 * Checks TRunnerConfig against files in the test data folder and against single lines given to
 * Parse. It covers the values read from a complete file, a Windows-1251 file with CR LF ends, and
 * the defaults and problem texts when the file is missing or unreadable. It also covers problems
 * reported for bad lines and delays, and ExpandLineBreaks.
 */
#include "runner/runner_config.h"

#include "base/testing/test_files.h"

#include <gtest/gtest.h>
#include "base/testing/test_locations.h"

namespace vexa::runner {
namespace {

const std::string kData = vexa::testing::TestDataDir() + "/runner/";

TEST(RunnerConfig, ReadsEveryKeyWithoutRegardToCaseTheFirstLineWinning) {
  const TRunnerConfig c = TRunnerConfig::Load(kData + "full.cfg");
  EXPECT_TRUE(c.FileFound());
  EXPECT_TRUE(c.Problems().empty());
  EXPECT_EQ(c.Caption(), "Сервер отчетности");
  EXPECT_EQ(c.Settings(), "http://localhost:8080/settings");
  EXPECT_EQ(c.Icon(), "tray.png");
  EXPECT_EQ(c.Main(), "http://localhost:8080/");
  EXPECT_EQ(c.Auto(), "http://localhost:8080/start");
  EXPECT_EQ(c.InstanceName(), "reports");
  // InstanceTitle puts "Runner_" before the instance name: "reports" gives "Runner_reports".
  EXPECT_EQ(InstanceTitle(c.InstanceName()), "Runner_reports");
  EXPECT_EQ(c.InfoStarting(), "Сервер запускается.\nПодождите...");
  EXPECT_EQ(c.InfoRunning(), "Сервер уже запущен.\n\nОткрываю страницу");
  EXPECT_EQ(c.StartDelayMs(), 2500);
  EXPECT_EQ(c.NavigateDelayMs(), 700);
  // The value keeps its later '=' signs, so a line is split at its first '=' only.
  EXPECT_EQ(c.Value("QUERY"), "http://host/?a=b=c");
  EXPECT_EQ(c.Protector(), "protector");
}

TEST(RunnerConfig, AWindows1251FileWithCrLfLineEnds) {
  const TRunnerConfig c = TRunnerConfig::Load(kData + "cp1251.cfg");
  EXPECT_EQ(c.Caption(), "Отчетность");
  EXPECT_EQ(c.InfoStarting(), "Запуск\nсервера");
}

TEST(RunnerConfig, AMissingFileLeavesEveryKeyEmptyAndSaysSo) {
  const TRunnerConfig c = TRunnerConfig::Load(kData + "no-such.cfg");
  EXPECT_FALSE(c.FileFound());
  EXPECT_EQ(c.Caption(), "");
  // Even with no file, the delays take their defaults of 5000 and 1500 ms.
  EXPECT_EQ(c.StartDelayMs(), 5000);
  EXPECT_EQ(c.NavigateDelayMs(), 1500);
  ASSERT_EQ(c.Problems().size(), 1u);
  EXPECT_NE(c.Problems()[0].find("не найден"), std::string::npos);
  // A folder where the file should be cannot be read either.
  const TRunnerConfig folder = TRunnerConfig::Load(kData);
  ASSERT_EQ(folder.Problems().size(), 1u);
  EXPECT_NE(folder.Problems()[0].find("не удалось прочитать"), std::string::npos);
}

TEST(RunnerConfig, MalformedLinesAndDelaysAreReportedAndFallBack) {
  const TRunnerConfig c = TRunnerConfig::Load(kData + "malformed.cfg");
  EXPECT_EQ(c.Caption(), "Малый");
  EXPECT_EQ(c.StartDelayMs(), 5000);
  EXPECT_EQ(c.NavigateDelayMs(), 1500);
  // Problems come in file order: the bad second line first, then the start delay, then the
  // navigate delay.
  ASSERT_EQ(c.Problems().size(), 3u);
  EXPECT_NE(c.Problems()[0].find("строка 2"), std::string::npos);
  EXPECT_NE(c.Problems()[1].find("StartDelay=\"2,5\""), std::string::npos);
  EXPECT_NE(c.Problems()[2].find("NavigateDelay=\"-3\""), std::string::npos);
}

TEST(RunnerConfig, DelaysAndLineBreaks) {
  struct Case {
    const char* text;
    int start_delay;
  };
  // Surrounding spaces and a leading '+' are accepted, and the key matches in any case. A
  // fraction, an exponent, an empty value or a number too large for an int leaves the 5000 ms
  // default.
  for (const Case& c : {Case{"StartDelay=0", 0}, Case{"StartDelay= 250 ", 250}, Case{"startdelay=+7", 7},
                        Case{"StartDelay=1.5", 5000}, Case{"StartDelay=99999999999", 5000},
                        Case{"StartDelay=", 5000}, Case{"StartDelay=1e3", 5000}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TRunnerConfig::Parse(c.text).StartDelayMs(), c.start_delay);
  }
  EXPECT_EQ(ExpandLineBreaks("a\\nb\\n"), "a\nb\n");
  // Where two backslashes come before n, the second backslash and the n become a line break and
  // the first backslash is kept. Backslash-t and a lone trailing backslash stay as written.
  EXPECT_EQ(ExpandLineBreaks("\\\\n and \\t and \\"), "\\\n and \\t and \\");
  EXPECT_EQ(TRunnerConfig::Parse("protector=/opt/srv/protector").Protector(), "/opt/srv/protector");
}

}  // namespace
}  // namespace vexa::runner
