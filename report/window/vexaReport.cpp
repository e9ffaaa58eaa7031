/*
 * Exposes a report window to page scripts as the automation class "vexaReport". The constructor
 * builds a TReportForm, routes its after-save, before-script-save and close hooks to script
 * callbacks, then binds three groups of names: window geometry and commands, menu and event
 * callbacks, and session and grid data. The bindings share the stored script functions, the
 * Context value passed first to every callback, and saveArgument_, which a script's save sets and
 * the form's before-script-save hook resets to 0. Registration makes each script-side creation
 * build its own window.
 */
#include "report/window/vexaReport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "base/numbers.h"
#include "base/settings.h"
#include "base/ui/window_placement.h"
#include "base/ui_services.h"
#include "report/report_places.h"
#include "report/window/report_form.h"
#include "frame/object_factory.h"

namespace vexa {

namespace {

// Splits at every occurrence and always returns at least one part: empty text gives one empty
// part, and "a,,b" with "," gives {"a", "", "b"}.
std::vector<std::string> SplitText(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  return parts;
}

// Reverses SplitText for the same separator; an empty vector gives an empty string.
std::string JoinText(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// Header and footer lines as scripts write them: CR LF between lines (a bare
// LF is taken as a line end too).
std::vector<std::string> SplitLines(const std::string& text) {
  // A trailing line end leaves a final empty line: "A\r\nB\n" gives {"A", "B", ""}.
  std::vector<std::string> lines = SplitText(text, "\n");
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

// The box a script's message-box flags ask for: buttons in the low four
// bits, the icon in the next four, the default button above.
MessageBoxRequest BoxFromFlags(const std::string& text, const std::string& caption, int flags) {
  MessageBoxRequest box;
  box.text = text;
  box.caption = caption;
  // Indexed by the low four bits of the flags; values 6 to 15 fall back to Ok below.
  static const MsgButtons kButtons[] = {MsgButtons::Ok,          MsgButtons::OkCancel, MsgButtons::AbortRetryIgnore,
                                        MsgButtons::YesNoCancel, MsgButtons::YesNo,    MsgButtons::RetryCancel};
  const int b = flags & 0x0F;
  box.buttons = b < 6 ? kButtons[b] : MsgButtons::Ok;
  switch (flags & 0xF0) {
    case 0x10: box.icon = MsgIcon::Error; break;
    case 0x20: box.icon = MsgIcon::Question; break;
    case 0x30: box.icon = MsgIcon::Warning; break;
    case 0x40: box.icon = MsgIcon::Information; break;
    default: box.icon = MsgIcon::None; break;
  }
  // Worked example: flags 0x124 give buttons 4 (YesNo), icon 0x20 (Question) and default button 1.
  box.defaultButton = (flags >> 8) & 0x0F;
  return box;
}

// The stored key is the reports settings key, then "forms\\", then the name the script passes.
std::string ConfigKey(const std::string& regKey) { return std::string(kReportsSettingsKey) + "forms\\" + regKey; }

}  // namespace

TvexaReport::TvexaReport(IPageWindows* pages) : AutomationObject("vexaReport") {
  // Only a widget application can host the window, so any other kind of application gets the error
  // before a form is made.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    throw std::runtime_error("Окно отчета можно открыть только в программе подготовки отчетности");
  }
  form_ = std::make_unique<TReportForm>(pages);
  // Fires the script's onAfterSave with whether the save was automatic.
  form_->OnAfterSave = [this](bool automatic) { AfterSave(automatic); };
  // A save started other than by the script's save() thus reports 0 as its argument, not a stale
  // earlier value.
  form_->BeforeScriptSave = [this] { saveArgument_ = 0; };
  form_->OnClose = [this] {
    if (onClose_) onClose_->Call({context_});
  };
  BindWindow();
  BindCallbacks();
  BindData();
}

TvexaReport::~TvexaReport() = default;

void TvexaReport::AfterSave(bool automatic) {
  if (!onAfterSave_) return;
  // Automatic saves report null; others report the number given to save(), so the page that called
  // save(5) receives 5.
  onAfterSave_->Call({context_, automatic ? Variant::Null() : Variant(saveArgument_)});
}

void TvexaReport::BindWindow() {
  Bind("edit", [this](CallArgs& a) {
    form_->EditReport(a.Str(0), a.Str(1));
    return Variant();
  });
  Bind("view", [this](CallArgs& a) {
    form_->ViewReport(a.Str(0));
    return Variant();
  });
  Bind("Left", [this](CallArgs&) { return Variant(form_->x()); });
  BindPut("Left", [this](CallArgs& a) {
    // Each coordinate setter keeps the other coordinate as it is; Width and Height below do the
    // same for size.
    form_->move(a.Int(0), form_->y());
    return Variant();
  });
  Bind("Top", [this](CallArgs&) { return Variant(form_->y()); });
  BindPut("Top", [this](CallArgs& a) {
    form_->move(form_->x(), a.Int(0));
    return Variant();
  });
  Bind("Width", [this](CallArgs&) { return Variant(form_->width()); });
  BindPut("Width", [this](CallArgs& a) {
    form_->resize(a.Int(0), form_->height());
    return Variant();
  });
  Bind("Height", [this](CallArgs&) { return Variant(form_->height()); });
  BindPut("Height", [this](CallArgs& a) {
    form_->resize(form_->width(), a.Int(0));
    return Variant();
  });
  Bind("saveConfiguration", [this](CallArgs& a) {
    const std::string key = ConfigKey(a.Str(0));
    TSettingsStore& store = TSettingsStore::Default();
    // Where the frame stands, as Left and Top read and loadConfiguration
    // moves it: a window saved and loaded again stays where it was.
    const TWindowPlacement r = PlacementOf(*form_);
    // The placement's fields are dereferenced unchecked, so PlacementOf must fill all four.
    store.SetValue(key, "Left", std::to_string(*r.left));
    store.SetValue(key, "Top", std::to_string(*r.top));
    store.SetValue(key, "Width", std::to_string(*r.width));
    store.SetValue(key, "Height", std::to_string(*r.height));
    store.SetValue(key, "Maximized", form_->isMaximized() ? "1" : "0");
    return Variant();
  });
  Bind("loadConfiguration", [this](CallArgs& a) {
    const std::string key = ConfigKey(a.Str(0));
    const TSettingsStore& store = TSettingsStore::Default();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024x768 size stands in for the default width and height.
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    // A missing or unparsable stored value takes the fallback, so a never-saved key places the
    // window at 1,1 with the screen's width and its height less 30.
    auto value = [&](const char* name, int fallback) { return ParseIntDef(store.GetValue(key, name), fallback); };
    ApplyPlacement(*form_, {value("Left", 1), value("Top", 1), value("Width", size.width()),
                            value("Height", size.height() - 30), std::nullopt});
    // Maximizes only when the stored value is exactly 1; otherwise the window keeps the placement
    // just applied.
    if (value("Maximized", 0) == 1) form_->showMaximized();
    return Variant();
  });
  // Returns the form's close result, which the page test expects to be true once the window is
  // hidden.
  Bind("close", [this](CallArgs&) { return Variant(form_->close()); });
  Bind("Caption", [this](CallArgs&) { return Variant(form_->windowTitle().toStdString()); });
  BindPut("Caption", [this](CallArgs& a) {
    form_->setWindowTitle(QString::fromStdString(a.Str(0)));
    return Variant();
  });
  Bind("exportToExcel", [this](CallArgs&) {
    form_->ExportReport();
    return Variant();
  });
  Bind("batchExportToExcel", [this](CallArgs& a) {
    // The script's third and fourth arguments are passed to BatchExport in swapped order.
    form_->BatchExport(a.Str(0), a.Str(1), a.Str(3), a.Str(2));
    return Variant();
  });
  Bind("save", [this](CallArgs& a) {
    // Set before saving so AfterSave, called during the save, reports this number.
    saveArgument_ = a.Int(0);
    // A false result leaves the changes unsaved and turns into a script error carrying the stated
    // reason.
    if (!form_->SaveCommand()) throw std::runtime_error("Данные не сохранены: файл данных изменен другой программой");
    return Variant();
  });
  Bind("reload", [this](CallArgs&) {
    form_->LoadData();
    return Variant();
  });
  Bind("defaultSort", [this](CallArgs&) {
    form_->DefaultSort();
    return Variant();
  });
  // An extension of the published interface: an error of the relations
  // check opens at its cell.
  Bind("goToCell", [this](CallArgs& a) {
    // Script arguments in order: form, clone set, clone number, table, line, column; the result of
    // ShowDataCell goes back to the script.
    TReportSession::TDataCell where;
    where.form = a.Str(0);
    where.cloneset = a.Str(1);
    where.clone = a.Int(2);
    where.table = a.Str(3);
    where.line = a.Int(4);
    where.col = a.Int(5);
    return Variant(form_->ShowDataCell(where));
  });
  Bind("MessageBox", [this](CallArgs& a) {
    MessageBoxRequest box = BoxFromFlags(a.Str(0), a.Str(1), a.Int(2));
    // An empty caption takes the window's title; the answer goes back as an integer.
    if (box.caption.empty()) box.caption = form_->windowTitle().toStdString();
    return Variant(static_cast<int32_t>(Ui().MessageBox(box)));
  });
}

void TvexaReport::BindCallbacks() {
  Bind("AddMenuItem", [this](CallArgs& a) {
    TReportForm::TScriptItem item;
    // Arguments: caption, command, a third string passed on separately, then the save-before,
    // load-after and sort-after switches.
    item.command = a.Str(1);
    item.saveBefore = a.Bool(3);
    item.loadAfter = a.Bool(4);
    item.sortAfter = a.Bool(5);
    form_->AddScriptMenuItem(a.Str(0), item, a.Str(2));
    return Variant();
  });
  Bind("AddPopupMenuItem", [this](CallArgs& a) {
    TReportForm::TScriptItem item;
    item.command = a.Str(1);
    item.flags = a.Int(2);
    item.saveBefore = a.Bool(3);
    item.loadAfter = a.Bool(4);
    form_->AddScriptPopupItem(a.Str(0), item);
    return Variant();
  });
  BindPut("onMenuClicked", [this](CallArgs& a) {
    onMenuClicked_ = a.Function(0);
    // Cleared first, so assigning a non-function removes the form's handler instead of leaving the
    // old one.
    form_->OnMenuItem = nullptr;
    if (onMenuClicked_) {
      form_->OnMenuItem = [this](const TReportForm::TScriptItem& item) {
        onMenuClicked_->Call({context_, Variant(item.caption), Variant(item.command)});
      };
    }
    return Variant();
  });
  BindPut("onPopupClicked", [this](CallArgs& a) {
    onPopupClicked_ = a.Function(0);
    form_->OnPopupItem = nullptr;
    if (onPopupClicked_) {
      form_->OnPopupItem = [this](const TReportForm::TScriptItem& item) {
        TFastRepGrid& grid = form_->Grid();
        const TGridCell cur = grid.CurrentCell();
        std::string formId, table;
        int32_t line = 0, col = 0;
        // Form and table are read only for a row inside 1..MaxRow; otherwise they stay empty.
        if (cur.row >= 1 && cur.row <= grid.MaxRow()) {
          formId = grid.RepRow(cur.row).form;
          table = grid.RepRow(cur.row).table;
        }
        // Line and column stay 0 when no range lies under the cursor.
        if (const TFastRepRange* cell = RepRangeAt(grid, cur.col, cur.row)) {
          line = grid.CellLine(*cell);
          col = cell->col_id;
        }
        onPopupClicked_->Call({context_, Variant(item.caption), Variant(item.command), Variant(formId),
                               Variant(table), Variant(line), Variant(col)});
      };
    }
    return Variant();
  });
  BindPut("onAfterSave", [this](CallArgs& a) {
    onAfterSave_ = a.Function(0);
    return Variant();
  });
  BindPut("onClose", [this](CallArgs& a) {
    onClose_ = a.Function(0);
    return Variant();
  });
  BindPut("Context", [this](CallArgs& a) {
    // A missing argument is stored as null, which every callback then receives as its context.
    context_ = a[0].IsNothing() ? Variant::Null() : a[0];
    return Variant();
  });
}

void TvexaReport::BindData() {
  TReportSession& session = form_->Session();
  BindProperty("FileName", session.TemplateName);
  BindProperty("FilePlace", session.TemplatePlace);
  BindProperty("DataPlace", session.DataPlace);
  BindProperty("Reverse", session.Reverse);
  Bind("Datas", [this](CallArgs&) { return Variant(JoinText(form_->Session().DataFiles, ",")); });
  BindPut("Datas", [this](CallArgs& a) {
    // An empty string means no data files, not one file with an empty name.
    form_->Session().DataFiles = a.Str(0).empty() ? std::vector<std::string>{} : SplitText(a.Str(0), ",");
    return Variant();
  });
  Bind("XMLHeaders", [this](CallArgs&) { return Variant(JoinText(form_->Grid().XMLHeaders, "\r\n")); });
  BindPut("XMLHeaders", [this](CallArgs& a) {
    // Read back, the lines are joined with CR LF, so a value written with CR LF returns unchanged.
    form_->Grid().XMLHeaders = SplitLines(a.Str(0));
    return Variant();
  });
  Bind("XMLFooters", [this](CallArgs&) { return Variant(JoinText(form_->Grid().XMLFooters, "\r\n")); });
  BindPut("XMLFooters", [this](CallArgs& a) {
    form_->Grid().XMLFooters = SplitLines(a.Str(0));
    return Variant();
  });
  Bind("DefaultPeriod", [this](CallArgs&) { return Variant(form_->Grid().DefaultPeriod); });
  BindPut("DefaultPeriod", [this](CallArgs& a) {
    form_->Grid().DefaultPeriod = a.Str(0);
    return Variant();
  });
  Bind("setCondition", [this](CallArgs& a) {
    std::vector<std::string>& list = form_->Session().Conditions;
    const std::string& condition = a.Str(0);
    // Switching on adds the condition only when absent and switching off removes the one match, so
    // the list never holds duplicates.
    auto it = std::find(list.begin(), list.end(), condition);
    if (a.Bool(1) && it == list.end()) list.push_back(condition);
    if (!a.Bool(1) && it != list.end()) list.erase(it);
    return Variant();
  });
  auto registerDict = [this](CallArgs& a, TDictionarySource::Kind kind) {
    // Arguments: dictionary name, file, and a third string used both to find the source and for
    // registration; the kind comes from which method was called.
    TDictionarySource source = DictionarySourceFor(a.Str(1), a.Str(2));
    source.kind = kind;
    source.file = a.Str(1);
    form_->Session().RegisterDictionary(a.Str(0), source, a.Str(2));
    return Variant();
  };
  Bind("registerCoder", [registerDict](CallArgs& a) { return registerDict(a, TDictionarySource::Coder); });
  Bind("registerPlainDict", [registerDict](CallArgs& a) { return registerDict(a, TDictionarySource::Plain); });
}

void RegisterReportAutomationClasses(IPageWindows* pages) {
  // Each creation from a page builds a new instance over the same page windows.
  RegisterAutomationClass("vexaReport", [pages] { return MakeRef<TvexaReport>(pages); });
}

}  // namespace vexa
