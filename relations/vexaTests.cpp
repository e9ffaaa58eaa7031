/*
 * Exposes a TRepTests runner, which it owns, as the scriptable automation object "vexaTests". Most
 * bound methods append to the runner's collections, and run and runMultyTests execute the tests
 * with what has been collected. WireEvents connects the runner's callbacks: errors are counted
 * into errors_, and the progress dialog is shown and closed. Cancelling the dialog calls Terminate
 * on the runner. External functions and multi-test notices go to the script's handler functions.
 * Progress callbacks are installed only while ProgressCaption is non-empty, which is why setting
 * that property wires the events again.
 */
#include "relations/vexaTests.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/fs_util.h"
#include "base/progress.h"
#include "base/ui_services.h"
#include "data/data_streams.h"
#include "frame/object_factory.h"
#include "frame/plugins.h"

namespace vexa {
namespace {

bool DataFileExists(const std::string& path) {
  // A path containing "://" is checked by opening a data stream rather than by looking on disk.
  if (path.find("://") == std::string::npos) return FileExists(path);
  return OpenDataReadStream(path) != nullptr;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    // CR and LF both end a line and empty lines are dropped, so "a\r\nb" gives two entries.
    if (c == '\r' || c == '\n') {
      if (!cur.empty()) lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

std::string Join(const std::vector<std::string>& items, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? sep : "") + items[i];
  return out;
}

}  // namespace

TvexaTests::TvexaTests() : AutomationObject("vexaTests"), runner_(std::make_unique<TRepTests>()) {
  WireEvents();
  TRepTests& t = *runner_;
  Bind("ProgressCaption", [this](CallArgs&) { return Variant(progressCaption_); });
  BindPut("ProgressCaption", [this](CallArgs& a) {
    progressCaption_ = a.Str(0);
    // Wiring again installs or removes the progress callbacks to match the new caption.
    WireEvents();
    return Variant();
  });
  Bind("loadData", [&t](CallArgs& a) {
    // The form is recorded whether or not the file exists; the existence check only becomes the
    // return value. The last field starts at 0.
    t.Forms.push_back({a.Str(0), a.Str(1), a.Bool(2), 0});
    return Variant(DataFileExists(a.Str(1)));
  });
  Bind("loadTests", [&t](CallArgs& a) {
    t.Tests.push_back({a.Str(0), nullptr});
    // loadTests always returns false; only the name is recorded.
    return Variant(false);
  });
  Bind("addTranslation", [&t](CallArgs& a) {
    t.Translations.push_back({a.Str(0), a.Str(1), a.Str(2), a.Str(3), a.Str(4), a.Str(5)});
    return Variant();
  });
  Bind("enableErrors", [&t](CallArgs& a) {
    t.EnableErrors(a.Str(0), a.Str(1), a.Str(2));
    return Variant();
  });
  Bind("addRanks", [&t](CallArgs& a) {
    t.Ranks.push_back({a.Str(0), a.Str(1), a.Str(2), a.Int(3), a.Str(4), false});
    return Variant();
  });
  Bind("addDefaultTable", [&t](CallArgs& a) {
    t.DefaultTables.push_back({a.Str(0), a.Str(1), a.Str(2)});
    return Variant();
  });
  Bind("addDefaultCloneParam", [&t](CallArgs& a) {
    t.DefaultParams.push_back({a.Str(0), a.Str(1), a.Str(2)});
    return Variant();
  });
  Bind("addWhen", [&t](CallArgs& a) {
    const std::string& cond = a.Str(0);
    // A nonzero second argument adds the condition, even as a repeat. Zero removes only the first
    // entry equal to it regardless of case.
    if (a.Int(1) != 0) {
      t.LocConditions.push_back(cond);
    } else {
      auto it = std::find_if(t.LocConditions.begin(), t.LocConditions.end(),
                             [&](const std::string& c) { return SameText(c, cond); });
      if (it != t.LocConditions.end()) t.LocConditions.erase(it);
    }
    return Variant();
  });
  Bind("setVariable", [&t](CallArgs& a) {
    t.SetVariable(a.Str(0), a.Str(1));
    return Variant();
  });
  Bind("clearTests", [&t](CallArgs& a) {
    int32_t flags = a.Int(0);
    // Flag bits: 1 clears forms, 2 tests, 4 translations with the default tables and clone
    // parameters, and 8 conditions. Ranks are never cleared here; flags 5, for example, clears
    // forms and the translation group.
    if (flags & 1) t.Forms.clear();
    if (flags & 2) t.Tests.clear();
    if (flags & 4) {
      t.Translations.clear();
      t.DefaultTables.clear();
      t.DefaultParams.clear();
    }
    if (flags & 8) t.LocConditions.clear();
    return Variant();
  });
  Bind("run", [this, &t](CallArgs& a) {
    t.TestsFileName = a.Str(0);
    // Resetting the count means the progress line reports only this run's errors.
    errors_ = 0;
    return Variant(t.Run());
  });
  Bind("printHTML", [this](CallArgs& a) {
    PrintHTML(a.Str(0));
    return Variant();
  });
  Bind("dependsOnForms", [&t](CallArgs&) {
    std::vector<std::string> forms;
    t.DependsOnForms(forms);
    std::sort(forms.begin(), forms.end(), TextLess());
    return Variant(Join(forms, ","));
  });
  BindPut("onMultytest", [this](CallArgs& a) {
    onMultytest_ = a.Function(0);
    return Variant();
  });
  Bind("runMultyTests", [this, &t](CallArgs& a) {
    errors_ = 0;
    t.RunMultiTests(a.Int(0), a.Str(1), a.Str(2), a.Str(3), a.Str(4), [this](int n) {
      // The count is passed to the script only when an onMultytest handler is set.
      if (onMultytest_) onMultytest_->Call({Variant(static_cast<int32_t>(n))});
    });
    return Variant();
  });
  BindPut("onExternal", [this](CallArgs& a) {
    onExternal_ = a.Function(0);
    return Variant();
  });
  Bind("getActiveRels", [&t](CallArgs& a) {
    std::vector<std::string> out;
    t.ActiveRelations(SplitLines(a.Str(0)), out);
    return Variant(Join(out, "\r\n"));
  });
  Bind("setFindFunctionAlias", [&t](CallArgs& a) {
    t.SetFindAlias(a.Str(0), a.Str(1));
    return Variant();
  });
  // getWhens always returns an empty string.
  Bind("getWhens", [](CallArgs&) { return Variant(std::string()); });
}

void TvexaTests::WireEvents() {
  TRepTests& t = *runner_;
  t.OnError = [this](const TErrorRecord&) { ++errors_; };
  t.OnCompleted = [this] { CloseProgress(); };
  t.OnTerminated = [this] { CloseProgress(); };
  t.OnExternalFunc = [this](const std::vector<std::string>& args) -> std::string {
    // With no onExternal handler, an external function yields an empty string.
    if (!onExternal_) return {};
    std::vector<Variant> values;
    for (const auto& s : args) values.emplace_back(s);
    return onExternal_->Call(values).ToString();
  };
  // Without a caption the progress callbacks are cleared, so the runner gets none.
  if (progressCaption_.empty()) {
    t.OnLoadProgress = nullptr;
    t.OnTestProgress = nullptr;
    return;
  }
  t.OnLoadProgress = [this](int kind, const std::string& file, int count, int progress) {
    LoadProgress(kind, file, count, progress);
  };
  t.OnTestProgress = [this](const std::string& form, const std::string& no, int64_t count, int64_t progress) {
    TestProgress(form, no, count, progress);
  };
}

void TvexaTests::LoadProgress(int kind, const std::string& file, int count, int progress) {
  // Each load-progress call waits 100 ms before the dialog is updated. A false result from
  // ShowProgressDialog terminates the run.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string line = (kind == 0 ? "Загрузка данных " : "Загрузка соотношений ") + file;
  if (!ShowProgressDialog(progress_, progressCaption_, line, progress, count)) runner_->Terminate();
}

void TvexaTests::TestProgress(const std::string& form, const std::string& relNo, int64_t count, int64_t progress) {
  std::this_thread::yield();
  Ui().ProcessEvents();
  std::string line = "Идет проверка соотношения " + relNo + " формы " + form + ", Ошибок:" + std::to_string(errors_);
  // The counts are int64, but the dialog takes int32, so values above INT32_MAX are capped.
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); };
  if (!ShowProgressDialog(progress_, progressCaption_, line, clamp(progress), clamp(count))) runner_->Terminate();
}

void TvexaTests::CloseProgress() {
  // Closing shows the dialog at 100 of 100, and only when progress is in use.
  if (!progressCaption_.empty()) ShowProgressDialog(progress_, progressCaption_, "", 100, 100);
}

void TvexaTests::PrintHTML(const std::string& data) {
  void* p = CreatePluginObject("xvexa", "HTMLPreview", kIIDHTMLPreview);
  // With no plug-in object nothing is printed and no error is raised.
  if (!p) return;
  auto* preview = static_cast<IHTMLPreview*>(p);
  HResult hr = preview->PrintHTML(data.c_str());
  // The object is released before a failure is thrown, so a negative HResult does not leave a
  // reference behind.
  preview->Release();
  if (hr < 0) throw ComError(hr, "HTMLPreview: ошибка " + std::to_string(hr));
}

void RegisterRelationsAutomationClasses() {
  // Each object made for a script gets its own runner.
  RegisterAutomationClass("vexaTests", [] { return MakeRef<TvexaTests>(); });
}

}  // namespace vexa
