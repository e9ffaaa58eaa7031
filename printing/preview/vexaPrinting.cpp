#include "printing/preview/vexaPrinting.h"

#include <QGuiApplication>
#include <charconv>
#include <stdexcept>

#include "base/settings.h"
#include "base/ui_services.h"
#include "base/utf8.h"
#include "frame/object_factory.h"
#include "printing/preview/preview_unit.h"

namespace vexa {
namespace {

std::string ConfigKey(const std::string& key) { return std::string(kReportsSettingsKey) + "printing\\" + key; }

// A whole decimal number, or nothing.
std::optional<int> WholeNumber(const std::string& text) {
  const std::string t = Trim(text);
  int v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

TvexaPrinting::TvexaPrinting(std::string pagesFolder)
    : AutomationObject("vexaPrinting"),
      engine_(std::make_unique<TFastPrinting>(std::move(pagesFolder))),
      provider_(std::make_shared<TRepGridTaskProvider>()),
      passWork_(std::make_shared<std::unique_ptr<BackgroundWork>>()) {
  engine_->SetWindows(&PrintingWindows());
  engine_->SetShowPreview(true);
  engine_->Settings().PageNumbers = pnBottomRight;
  engine_->Settings().NumberOnFirstPage = true;
  provider_->Grid().OnBeforePrint = [this](TFastRepGrid& grid) { ApplyConditions(grid); };
  engine_->SetTaskProvider(provider_);
  // The end of a pass, heard on the user-interface thread, ends the work
  // under way unless a new pass has started meanwhile. The posted task holds
  // no reference to the object, which may be gone by then (the engine goes
  // first and joins its worker, so this runs while the object exists).
  engine_->SetOnPassEnd([work = std::weak_ptr(passWork_), engine = engine_.get()] {
    Ui().PostTask([work, engine] {
      if (auto w = work.lock(); w && !engine->Busy()) w->reset();
    });
  });

  Bind("addTask", [this](CallArgs& a) {
    const std::string name = MakeTaskName(a.Str(0), a.Str(1), a.Bool(2), a.Bool(4));
    engine_->AddTask(name, a.Int(3), a.Int(6), a.Bool(5));
    return Variant();
  });
  Bind("print", [this](CallArgs&) {
    // Pages are drawn with fonts, which need the graphical application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      throw std::runtime_error("Печать недоступна: программа запущена без графического окружения");
    // The pass is work under way until it ends: a host without an event
    // loop of its own (the script host) waits for it before it lets the
    // object go, so a script's pages are all written when the script ends.
    if (!*passWork_) *passWork_ = std::make_unique<BackgroundWork>();
    try {
      engine_->Print(0);
    } catch (...) {
      if (!engine_->Busy()) passWork_->reset();
      throw;
    }
    return Variant();
  });
  BindSetting("leftMarginMM", &TPageSettings::MarginLeftMM);
  BindSetting("topMarginMM", &TPageSettings::MarginTopMM);
  BindSetting("rightMarginMM", &TPageSettings::MarginRightMM);
  BindSetting("bottomMarginMM", &TPageSettings::MarginBottomMM);
  BindSetting("numberOnFirstPage", &TPageSettings::NumberOnFirstPage);
  BindSetting("mirrowMargins", &TPageSettings::MirrowMargins);
  Bind("pageNumbers", [this](CallArgs&) { return Variant(int32_t(engine_->Settings().PageNumbers)); });
  BindPut("pageNumbers", [this](CallArgs& a) {
    // Kept in one byte, as the position always was; values beyond the six
    // positions print no number.
    engine_->Settings().PageNumbers = static_cast<TPageNumbers>(static_cast<uint8_t>(a[0].AsInt()));
    return Variant();
  });
  Bind("pageSetup", [this](CallArgs&) {
    engine_->PageSetup();
    return Variant();
  });
  Bind("saveConfiguration", [this](CallArgs& a) {
    SaveConfiguration(a.Str(0));
    return Variant();
  });
  Bind("loadConfiguration", [this](CallArgs& a) {
    LoadConfiguration(a.Str(0));
    return Variant();
  });
  Bind("ClearTasks", [this](CallArgs&) {
    engine_->Stop();  // the tasks of a running pass are its own copy; stop it all the same
    engine_->ClearTasks();
    return Variant();
  });
  Bind("setCondition", [this](CallArgs& a) {
    const std::string name = a.Str(0);
    std::lock_guard lock(conditionsMutex_);
    auto it = std::find_if(conditions_.begin(), conditions_.end(),
                           [&](const std::string& c) { return SameText(c, name); });
    if (a.Bool(1) && it == conditions_.end()) conditions_.push_back(name);
    if (!a.Bool(1) && it != conditions_.end()) conditions_.erase(it);
    return Variant();
  });
}

template <typename T>
void TvexaPrinting::BindSetting(const char* name, T TPageSettings::*field) {
  Bind(name, [this, field](CallArgs&) {
    if constexpr (std::is_same_v<T, bool>) return Variant(bool(engine_->Settings().*field));
    else return Variant(int32_t(engine_->Settings().*field));
  });
  BindPut(name, [this, field](CallArgs& a) {
    if constexpr (std::is_same_v<T, bool>) engine_->Settings().*field = a[0].AsBool();
    else engine_->Settings().*field = a[0].AsInt();
    return Variant();
  });
}

TvexaPrinting::~TvexaPrinting() {
  // The engine first: its worker may be using the grid.
  engine_.reset();
  provider_.reset();
}

std::vector<std::string> TvexaPrinting::ConditionSet() const {
  std::lock_guard lock(conditionsMutex_);
  return conditions_;
}

void TvexaPrinting::ApplyConditions(TFastRepGrid& grid) {
  const std::vector<std::string> set = ConditionSet();
  if (set.empty()) return;  // the template's own conditions stay
  grid.SetWorkMode(wmDesign);
  grid.Conditions.Clear();
  for (const std::string& c : set) grid.Conditions.Add(c);
  grid.SetWorkMode(wmWork);
}

void TvexaPrinting::SaveConfiguration(const std::string& key) {
  TSettingsStore& store = TSettingsStore::Default();
  const std::string k = ConfigKey(key);
  const TPageSettings& s = engine_->Settings();
  store.SetValue(k, "LeftMargin", std::to_string(s.MarginLeftMM));
  store.SetValue(k, "RightMargin", std::to_string(s.MarginRightMM));
  store.SetValue(k, "TopMargin", std::to_string(s.MarginTopMM));
  store.SetValue(k, "BottomMargin", std::to_string(s.MarginBottomMM));
  store.SetValue(k, "PageNumbersPos", std::to_string(int(s.PageNumbers)));
  store.SetValue(k, "NumberOnFirstPage", s.NumberOnFirstPage ? "1" : "0");
  store.SetValue(k, "MirrowMargins", s.MirrowMargins ? "1" : "0");
}

void TvexaPrinting::LoadConfiguration(const std::string& key) {
  const TSettingsStore& store = TSettingsStore::Default();
  const std::string k = ConfigKey(key);
  TPageSettings& s = engine_->Settings();
  auto number = [&](const char* name, int current) {
    return WholeNumber(store.GetValue(k, name)).value_or(current);
  };
  s.MarginLeftMM = number("LeftMargin", s.MarginLeftMM);
  s.MarginRightMM = number("RightMargin", s.MarginRightMM);
  s.MarginTopMM = number("TopMargin", s.MarginTopMM);
  s.MarginBottomMM = number("BottomMargin", s.MarginBottomMM);
  s.PageNumbers = static_cast<TPageNumbers>(static_cast<uint8_t>(number("PageNumbersPos", s.PageNumbers)));
  s.NumberOnFirstPage = number("NumberOnFirstPage", 1) == 1;
  s.MirrowMargins = number("MirrowMargins", 0) == 1;
}

void RegisterPrintingAutomationClasses() {
  RegisterAutomationClass("vexaPrinting", [] { return MakeRef<TvexaPrinting>(); });
}

}  // namespace vexa
