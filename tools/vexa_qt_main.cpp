// vexa-qt: the commands of the command line that need Qt, the script host
// and printing. `vexa` starts this program for them, with the same
// arguments, so that the batch commands start without loading Qt.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "base/ui_services.h"
#include "frame/builtin_classes.h"
#include "printing/pages/print_command.h"
#include "report/window/vexaReport.h"
#include "tools/cli_help.h"
#include "tools/script_host.h"

namespace {

// The headless services of a script run: answers prepared on the command
// line, and every question written to standard error so that a batch log
// shows what the script asked.
class ScriptUi : public vexa::HeadlessUiServices {
 public:
  vexa::MsgResult MessageBox(const vexa::MessageBoxRequest& request) override {
    vexa::MsgResult answer = HeadlessUiServices::MessageBox(request);
    std::cerr << "vexa: message";
    if (!request.caption.empty()) std::cerr << " [" << request.caption << "]";
    std::cerr << ": " << request.text << " -> " << AnswerName(answer) << std::endl;
    return answer;
  }
  std::optional<std::string> FileDialog(const vexa::FileDialogRequest& request) override {
    auto answer = HeadlessUiServices::FileDialog(request);
    std::cerr << "vexa: file dialog " << request.caption << " -> " << answer.value_or("(cancelled)")
              << std::endl;
    return answer;
  }
  std::optional<std::string> FolderDialog(const vexa::FolderDialogRequest& request) override {
    auto answer = HeadlessUiServices::FolderDialog(request);
    std::cerr << "vexa: folder dialog " << request.caption << " -> "
              << answer.value_or("(cancelled)") << std::endl;
    return answer;
  }

  static const char* AnswerName(vexa::MsgResult r) {
    switch (r) {
      case vexa::MsgResult::Ok: return "ok";
      case vexa::MsgResult::Cancel: return "cancel";
      case vexa::MsgResult::Abort: return "abort";
      case vexa::MsgResult::Retry: return "retry";
      case vexa::MsgResult::Ignore: return "ignore";
      case vexa::MsgResult::Yes: return "yes";
      case vexa::MsgResult::No: return "no";
    }
    return "?";
  }
  static std::optional<vexa::MsgResult> ParseAnswer(const std::string& word) {
    for (int i = 1; i <= 7; ++i) {
      auto r = static_cast<vexa::MsgResult>(i);
      if (word == AnswerName(r)) return r;
    }
    return std::nullopt;
  }
};

// The parser takes the next word as the value of an option written with "="
// and nothing after it, so "--select=" would swallow the script's name. The
// script options before the script go to it as the option and an empty word
// instead; the script and its own arguments stay as they are.
std::vector<std::string> WithEmptyValuesSplit(int argc, char** argv) {
  static const char* const kValueOptions[] = {"--answer", "--select", "--cancel-progress-after"};
  std::vector<std::string> out;
  bool options = true;
  bool valueNext = false;
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    if (i == 0 || !options) {
      out.push_back(word);
      continue;
    }
    if (valueNext) {
      valueNext = false;
      out.push_back(word);
      continue;
    }
    if (word == "--" || word.empty() || word[0] != '-') options = false;
    bool split = false;
    for (const char* option : kValueOptions) {
      if (word == option) valueNext = true;
      if (word == std::string(option) + "=") split = true;
    }
    if (split) {
      out.push_back(word.substr(0, word.size() - 1));
      out.emplace_back();
    } else {
      out.push_back(word);
    }
  }
  return out;
}

int RunScriptCommand(int argc, char** argv) {
  ScriptUi ui;
  std::vector<std::string> answers, selections;
  int cancelAfter = -1;
  CLI::App cli;
  cli.name("vexa script");
  cli.set_help_flag("-h,--help", "show this help and exit");
  cli.footer("See 'vexa --help' for the script options.");
  // The first word that is no option is the script; it and everything after
  // it belong to the script, options included.
  cli.prefix_command();
  cli.add_option("--answer", answers)->allow_extra_args(false);
  cli.add_option("--select", selections)->allow_extra_args(false);
  cli.add_option("--cancel-progress-after", cancelAfter)->check(CLI::Range(0, std::numeric_limits<int>::max()));
  const std::vector<std::string> words = WithEmptyValuesSplit(argc - 1, argv + 1);
  std::vector<const char*> wordPointers;
  for (const std::string& w : words) wordPointers.push_back(w.c_str());
  try {
    cli.parse(static_cast<int>(wordPointers.size()), wordPointers.data());
  } catch (const CLI::CallForHelp&) {
    vexa::PrintHelp(stdout);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "vexa: script: %s\nTry 'vexa --help'.\n", e.what());
    return 2;
  }
  for (const std::string& word : answers) {
    auto answer = ScriptUi::ParseAnswer(word);
    if (!answer) {
      std::fprintf(stderr, "vexa: unknown answer '%s'\n", word.c_str());
      return 2;
    }
    ui.QueueMessageAnswer(*answer);
  }
  for (const std::string& path : selections) {
    ui.QueueDialogAnswer(path.empty() ? std::nullopt : std::optional<std::string>(path));
  }
  if (cancelAfter >= 0) ui.CancelProgressAfter(cancelAfter);
  std::vector<std::string> rest = cli.remaining();
  bool separated = !rest.empty() && rest.front() == "--";
  if (separated) rest.erase(rest.begin());
  // An option the parser does not know ends its options too; before the
  // script it is a mistake, not the script's name.
  if (!separated && !rest.empty() && rest.front().size() > 1 && rest.front()[0] == '-') {
    std::fprintf(stderr, "vexa: unknown script option '%s'\nTry 'vexa --help'.\n", rest.front().c_str());
    return 2;
  }
  if (rest.empty()) {
    std::fprintf(stderr, "vexa: script: no script file given\nTry 'vexa --help'.\n");
    return 2;
  }
  std::string file = rest.front();
  std::vector<std::string> args(rest.begin() + 1, rest.end());

  // Always a GUI application, on the offscreen platform unless
  // QT_QPA_PLATFORM names another: scripts print, and pages are drawn with
  // fonts. No display is needed, and no window opens (the preview and the
  // page dialog need widgets, which this host does not start).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  vexa::SetUiServices(&ui);
  vexa::RegisterBuiltinAutomationClasses();
  vexa::RegisterReportAutomationClasses(nullptr);  // no browser windows here
  int status = vexa::RunScriptFile(file, args, std::cout, std::cerr);
  vexa::SetUiServices(nullptr);
  return status;
}

// Without XDG_RUNTIME_DIR (cron, servers, containers) Qt's GUI application
// warns on standard error and uses a folder of its own under the temporary
// folder; the batch commands name one there themselves, so that their
// standard error holds only what they have to say.
void SetRuntimeFolder() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const QByteArray folder = QDir::tempPath().toLocal8Bit() + "/vexa-runtime-" + QByteArray::number(::getuid());
  struct stat st {};
  if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return;
  if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 0777) != 0700)
    return;  // not ours: Qt chooses (and says so)
  qputenv("XDG_RUNTIME_DIR", folder);
}

}  // namespace

int main(int argc, char** argv) {
  SetRuntimeFolder();
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "script") return RunScriptCommand(argc, argv);
  if (cmd == "print") return vexa::RunPrintCommandMain(argc, argv);
  std::fprintf(stderr, "vexa: unknown command '%s'\nTry 'vexa --help'.\n", cmd.c_str());
  return 2;
}
