// The window menu: built-in items, items added by pages (TVexaMenuItem),
// Ctrl shortcuts routed from the page, and the page's context menu.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QImage>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTimer>

#include <atomic>
#include <filesystem>

#include "services/address.h"
#include "shell/BrowUnit.h"
#include "shell/run_soon.h"
#include "shell/wait_events.h"

namespace vexa {

namespace {

// Command numbers of menu items, unique in the process, as menu items have.
int NextCommand() {
  // Starts at 100 and only grows, so the first item made gets 100, the next 101, and numbers are
  // never reused, even after items are deleted.
  static int next = 100;
  return next++;
}

// Property names stored on actions: kScriptItem marks items added by pages, kCommand holds the
// command number, and kUrl and kScript hold what a page item runs.
const char* kScriptItem = "vexaScriptItem";
const char* kCommand = "vexaCommand";
const char* kUrl = "vexaURL";
const char* kScript = "vexaScript";

// Captions are compared without their accelerator marks and without regard to case, so "&File"
// matches "file".
QString StripAmpersands(QString caption) {
  caption.remove('&');
  return caption;
}

bool SameCaption(const QString& a, const QString& b) {
  return StripAmpersands(a).compare(StripAmpersands(b), Qt::CaseInsensitive) == 0;
}

QAction* NewAction(QObject* parent, const char* name, const QString& caption, const QKeySequence& key = {}) {
  auto* a = new QAction(caption, parent);
  a->setObjectName(name);
  a->setProperty(kCommand, NextCommand());
  // Only items given a key get a shortcut; an empty sequence leaves the action without one.
  if (!key.isEmpty()) {
    a->setShortcut(key);
    // Ctrl keys reach the menu through the page (HandleCtrlKey); the
    // window's own shortcut map would fire them a second time.
    a->setShortcutContext(Qt::WidgetShortcut);
  }
  return a;
}

QMenu* NewSubmenu(QWidget* parent, const char* name, const QString& caption) {
  auto* m = new QMenu(caption, parent);
  m->setObjectName(name);
  m->menuAction()->setObjectName(name);
  m->menuAction()->setProperty(kCommand, NextCommand());
  return m;
}

// Depth-first: each action comes before the actions of its submenu, so name and shortcut lookups
// find the outermost match first.
void CollectActions(const QList<QAction*>& actions, QList<QAction*>& out) {
  for (QAction* a : actions) {
    out << a;
    if (a->menu()) CollectActions(a->menu()->actions(), out);
  }
}

// Routes Ctrl keys typed in a page to its window's menu; installed once.
class CtrlKeyFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // Both event types are watched: the override decides whether the menu takes the key, and the
    // matching key press is then swallowed.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier) || key->key() == Qt::Key_Control) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    TVexaBrowserForm* form = FormOf(widget);
    // Only keys typed inside a form's browser control are routed; keys in other widgets of the
    // form keep their usual handling.
    if (!form || !form->Browser() || !form->Browser()->isAncestorOf(widget)) return false;
    const QKeySequence sequence(key->keyCombination());
    if (type == QEvent::ShortcutOverride) {
      // Accepting the override and returning true stops the engine from seeing the shortcut, and
      // swallow_ remembers it so the key press that follows can be dropped.
      if (!form->HandleCtrlKey(sequence)) return false;
      swallow_ = sequence;
      event->accept();
      return true;
    }
    // The press is swallowed once and the memory is cleared, so a later unhandled press of the
    // same keys reaches the page again.
    if (!swallow_.isEmpty() && swallow_ == sequence) {
      swallow_ = QKeySequence();
      return true;
    }
    return false;
  }

 private:
  QKeySequence swallow_;
};

// The filter is application-wide and created once; later forms reuse it, and it is never removed.
void InstallCtrlKeyFilter() {
  static CtrlKeyFilter* filter = nullptr;
  if (filter) return;
  filter = new CtrlKeyFilter;
  qApp->installEventFilter(filter);
}

QByteArray ReadIconData(const QString& icon) {
  // Addresses with a scheme or a "::" path go through the stream service; anything else is treated
  // as a local file.
  if (icon.contains("://") || icon.contains("::")) {
    TStreamPtr stream = OpenReadStreamOrThrow(icon.toStdString());
    QByteArray data;
    char block[1024];
    for (;;) {
      const size_t got = stream->Read(block, sizeof block);
      data.append(block, static_cast<qsizetype>(got));
      // A short read ends the loop. For 2500 bytes the reads are 1024, 1024 and 452. For exactly
      // 2048 bytes a third read returns 0, which appends nothing and stops.
      if (got < sizeof block) break;
    }
    return data;
  }
  QFile file(icon);
  // A missing local file yields empty data and so no icon. A file that exists but cannot be opened
  // throws.
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Не удалось прочитать файл " + icon.toStdString());
  return file.readAll();
}

}  // namespace

void TVexaBrowserForm::BuildMenu() {
  // The key filter must exist before any page can route Ctrl keys to this menu.
  InstallCtrlKeyFilter();
  menu_ = new QMenuBar(this);
  menu_->setObjectName("Menu");

  QMenu* file = NewSubmenu(menu_, "N1", QStringLiteral("Файл"));
  QAction* pageSetup = NewAction(file, "N2", QStringLiteral("Настройки страницы"));
  QAction* print = NewAction(file, "N3", QStringLiteral("Печать..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  QAction* preview = NewAction(file, "N4", QStringLiteral("Предварительный просмотр.."));
  QAction* closeItem = NewAction(file, "N8", QStringLiteral("Закрыть"));
  file->addAction(pageSetup);
  file->addAction(print);
  file->addAction(preview);
  file->addSeparator()->setObjectName("N5");
  file->addAction(closeItem);
  connect(pageSetup, &QAction::triggered, this, [this] { browser_->PageSetupDialog(); });
  connect(print, &QAction::triggered, this, [this] { browser_->PrintPage(); });
  connect(preview, &QAction::triggered, this, [this] { browser_->PrintPreview(); });
  connect(closeItem, &QAction::triggered, this, [this] { close(); });

  QMenu* edit = NewSubmenu(menu_, "N6", QStringLiteral("Правка"));
  QAction* copy = NewAction(edit, "N9", QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C));
  QAction* paste = NewAction(edit, "N10", QStringLiteral("Вставить"), QKeySequence(Qt::CTRL | Qt::Key_V));
  QAction* selectAll = NewAction(edit, "N12", QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A));
  QAction* find = NewAction(edit, "N14", QStringLiteral("Найти на этой странице ..."), QKeySequence(Qt::CTRL | Qt::Key_F));
  edit->addAction(copy);
  edit->addAction(paste);
  edit->addSeparator()->setObjectName("N11");
  edit->addAction(selectAll);
  edit->addSeparator()->setObjectName("N13");
  edit->addAction(find);
  connect(copy, &QAction::triggered, this, [this] { browser_->Copy(); });
  connect(paste, &QAction::triggered, this, [this] { browser_->Paste(); });
  connect(selectAll, &QAction::triggered, this, [this] { browser_->SelectAll(); });
  connect(find, &QAction::triggered, this, [this] { browser_->Find(); });

  QMenu* view = NewSubmenu(menu_, "N7", QStringLiteral("Вид"));
  QAction* stop = NewAction(view, "N15", QStringLiteral("Остановить"));
  QAction* refresh = NewAction(view, "N16", QStringLiteral("Обновить"), QKeySequence(Qt::Key_F5));
  // F5 has no Ctrl modifier, so the key filter never routes it. The window shortcut context
  // replaces the widget context set by NewAction so the key still works.
  refresh->setShortcutContext(Qt::WindowShortcut);
  view->addAction(stop);
  view->addAction(refresh);
  view->addSeparator()->setObjectName("N17");
  connect(stop, &QAction::triggered, this, [this] { browser_->StopLoading(); });
  connect(refresh, &QAction::triggered, this, [this] { browser_->Refresh(); });

  QMenu* scale = NewSubmenu(view, "N18", QStringLiteral("Масштаб"));
  view->addMenu(scale);
  QAction* zoomIn = NewAction(scale, "miZoomIn", QStringLiteral("Увеличить"));
  QAction* zoomOut = NewAction(scale, "miZoomOut", QStringLiteral("Уменьшить"));
  scale->addAction(zoomIn);
  scale->addAction(zoomOut);
  scale->addSeparator()->setObjectName("N27");
  connect(zoomIn, &QAction::triggered, this, [this] { browser_->SetZoom(browser_->Zoom() + 10); });
  connect(zoomOut, &QAction::triggered, this, [this] { browser_->SetZoom(browser_->Zoom() - 10); });
  // The checkable zoom items share an exclusive group; their object names are built from the
  // percent, so 500 gives "N5001" and 90 gives "N901".
  zoomGroup_ = new QActionGroup(this);
  for (int percent : {500, 400, 300, 200, 100, 90, 80, 70, 60, 50}) {
    const QByteArray name = "N" + QByteArray::number(percent) + "1";
    QAction* a = NewAction(scale, name.constData(), QString::number(percent) + "%");
    a->setCheckable(true);
    a->setData(percent);
    a->setChecked(percent == 100);
    zoomGroup_->addAction(a);
    scale->addAction(a);
    connect(a, &QAction::triggered, this, [this, percent] { browser_->SetZoom(percent); });
  }

  QMenu* fonts = NewSubmenu(view, "N19", QStringLiteral("Размер шрифта"));
  view->addMenu(fonts);
  fontGroup_ = new QActionGroup(this);
  const struct {
    const char* name;
    const char* caption;
    int size;
  } kFonts[] = {{"miFontLargest", "Самый крупный", 4},
                {"miFontLarge", "Крупный", 3},
                {"miFontNormal", "Средний", 2},
                {"miFontSmall", "Мелкий", 1},
                {"miFontSmallest", "Самый мелкий", 0}};
  for (const auto& f : kFonts) {
    QAction* a = NewAction(fonts, f.name, QString::fromUtf8(f.caption));
    a->setCheckable(true);
    a->setData(f.size);
    a->setChecked(f.size == 2);
    fontGroup_->addAction(a);
    fonts->addAction(a);
    const int size = f.size;
    connect(a, &QAction::triggered, this, [this, size] { browser_->SetFontSize(size); });
  }

  menu_->addMenu(file);
  menu_->addMenu(edit);
  menu_->addMenu(view);
  // When the menu is not attached, every top-level action is hidden, and AddMenuItem hides new
  // items as well, so scripts can change the menu without it ever appearing.
  if (menuAttached_) {
    setMenuBar(menu_);
  } else {
    // Scripts may still add to this menu; it is never shown.
    menu_->hide();
    const auto all = menu_->actions();
    for (QAction* a : all) a->setVisible(false);
  }
}

// Returns the first action in depth-first order whose object name matches, or null.
QAction* TVexaBrowserForm::MenuItem(const QString& name) const {
  QList<QAction*> all;
  CollectActions(menu_->actions(), all);
  for (QAction* a : all) {
    if (a->objectName() == name) return a;
  }
  return nullptr;
}

int TVexaBrowserForm::AddMenuItem(int id, const QString& category, const QString& caption, const QString& url,
                                  const QString& script, bool enabled, bool visible, const QString& shortCut,
                                  const QString& icon) {
  QAction* item = nullptr;
  QMenu* parentMenu = nullptr;
  // A nonzero id is a command number returned earlier; it picks the item to update wherever it
  // sits in the menu.
  if (id != 0) {
    QList<QAction*> all;
    CollectActions(menu_->actions(), all);
    for (QAction* a : all) {
      if (a->property(kCommand).toInt() == id) {
        item = a;
        break;
      }
    }
    if (item) {
      // Its category is the menu that holds it.
      const auto owners = item->associatedObjects();
      // The holding menu is taken from the actions' associated objects; when several are menus,
      // the last one found wins.
      for (QObject* o : owners) {
        if (auto* m = qobject_cast<QMenu*>(o)) parentMenu = m;
      }
    }
  }
  // With no item found by id, the item is looked up by category among the top-level menus and then
  // by caption inside it. A missing category becomes a new top-level menu marked as a page item,
  // so ClearScriptMenu removes it later.
  if (!item) {
    for (QAction* top : menu_->actions()) {
      if (top->menu() && SameCaption(top->text(), category)) {
        parentMenu = top->menu();
        break;
      }
    }
    if (!parentMenu) {
      parentMenu = new QMenu(category, menu_);
      parentMenu->menuAction()->setProperty(kScriptItem, true);
      parentMenu->menuAction()->setProperty(kCommand, NextCommand());
      menu_->addMenu(parentMenu);
    }
    for (QAction* a : parentMenu->actions()) {
      if (!a->isSeparator() && SameCaption(a->text(), caption)) {
        item = a;
        break;
      }
    }
  }
  // A built-in item found by id or caption is deleted together with any submenu, and a page item
  // is made in its place.
  if (item && !item->property(kScriptItem).toBool()) {
    // A built-in item with that caption is replaced by the page's.
    if (parentMenu) parentMenu->removeAction(item);
    delete item->menu();
    delete item;
    item = nullptr;
  }
  const bool created = !item;
  if (created) {
    item = new QAction(parentMenu ? static_cast<QObject*>(parentMenu) : menu_);
    item->setProperty(kScriptItem, true);
    item->setProperty(kCommand, NextCommand());
    connect(item, &QAction::triggered, this, [this, item] {
      const QString itemUrl = item->property(kUrl).toString();
      const QString itemScript = item->property(kScript).toString();
      if (!itemUrl.isEmpty()) Navigate(itemUrl);
      if (!itemScript.isEmpty()) ExecuteScript(itemScript, "JavaScript");
      activateWindow();
      browser_->setFocus();
    });
  }
  item->setText(caption);
  // "*" for the address or script keeps the value already stored on an existing item; any other
  // value, empty included, replaces it.
  if (url != "*") item->setProperty(kUrl, url);
  if (script != "*") item->setProperty(kScript, script);
  // An empty or "*" shortcut leaves the current key untouched. A new key gets widget context so it
  // is reached only through HandleCtrlKey.
  if (!shortCut.isEmpty() && shortCut != "*") {
    item->setShortcut(QKeySequence::fromString(shortCut));
    item->setShortcutContext(Qt::WidgetShortcut);
  }
  item->setEnabled(enabled);
  item->setVisible(visible && menuAttached_);
  if (!icon.isEmpty()) {
    QByteArray data;
    // On a failed read or a non-BMP image, an item made by this call is deleted before the error
    // propagates. An existing item keeps the caption and other changes already applied.
    try {
      data = ReadIconData(icon);
    } catch (...) {
      if (created) delete item;
      throw;
    }
    if (!data.isEmpty()) {
      QImage image;
      if (!image.loadFromData(data, "BMP")) {
        if (created) delete item;
        throw std::runtime_error("Рисунок пункта меню не является точечным рисунком: " + icon.toStdString());
      }
      item->setIcon(QIcon(QPixmap::fromImage(image)));
    }
  }
  if (created) parentMenu->addAction(item);
  // The returned command number can be passed back as `id` to update this same item.
  return item->property(kCommand).toInt();
}

void TVexaBrowserForm::ClearScriptMenu() {
  // Script items at every depth go, with whatever they hold.
  std::function<void(QMenu*)> clear = [&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      if (a->property(kScriptItem).toBool()) {
        // actions() returns a copy, so removing entries while looping over it is sound.
        // deleteLater defers destruction until control returns to the event loop.
        menu->removeAction(a);
        if (QMenu* sub = a->menu()) {
          sub->deleteLater();
        } else {
          a->deleteLater();
        }
      } else if (a->menu()) {
        clear(a->menu());
      }
    }
  };
  for (QAction* top : menu_->actions()) {
    if (top->property(kScriptItem).toBool()) {
      menu_->removeAction(top);
      if (top->menu()) top->menu()->deleteLater();
    } else if (top->menu()) {
      clear(top->menu());
    }
  }
}

// Returns false when the menu is detached, so every Ctrl key then stays with the page.
bool TVexaBrowserForm::HandleCtrlKey(const QKeySequence& key) {
  if (!menuAttached_) return false;
  QList<QAction*> all;
  CollectActions(menu_->actions(), all);
  for (QAction* a : all) {
    // The first enabled action in depth-first order with that exact shortcut wins.
    if (!a->shortcut().isEmpty() && a->shortcut() == key && a->isEnabled()) {
      // The trigger is handed to RunSoon with the action as context rather than run inside the key
      // event.
      RunSoon(a, [a] { a->trigger(); });
      return true;
    }
  }
  return false;
}

bool TVexaBrowserForm::ShowContextMenu(TContextMenuKind kind, const QPoint& pos) {
  // True here means handled, so a click on the page background shows no menu. A missing popup
  // procedure returns false, reporting the menu as unhandled.
  if (kind == TContextMenuKind::Default) return true;  // the page background: no menu at all
  if (procedures_.popup.isEmpty()) return false;
  // The procedure fills the items through the external object; the menu
  // shows once every request it made has arrived (the flush marker).
  const double zoom = browser_->zoomFactor();
  // The view position is divided by the zoom factor to get page coordinates: at factor 1.5, point
  // (300,150) becomes (200,100) for elementFromPoint.
  const QPoint css(static_cast<int>(pos.x() / zoom), static_cast<int>(pos.y() / zoom));
  static std::atomic<int> counter{0};
  // A fresh tag for each request. The flush in the script's finally block runs even if the
  // procedure throws, which lets the wait below end early.
  pendingPopupTag_ = QStringLiteral("popup%1").arg(++counter);
  const QString element = QStringLiteral("window.__vexaPopupElement");
  const QString script =
      QStringLiteral("window.__vexaPopupElement = document.elementFromPoint(%1, %2);"
                     "try { %3(null, %4); } finally { window.__vexaFlush('%5'); }")
          .arg(css.x())
          .arg(css.y())
          .arg(procedures_.popup, element, pendingPopupTag_);
  // Runs without waiting, so the procedure's calls back into the program can be served while
  // PopupAfterProcedure waits.
  browser_->RunScript(script, false);
  const QPoint global = browser_->mapToGlobal(pos);
  QPointer<TVexaBrowserForm> self(this);
  // The guarded pointer makes the deferred call a no-op if the form is destroyed first.
  RunSoon(this, [self, global, element] {
    if (self) self->PopupAfterProcedure(global, element);
  });
  return true;
}

QMenu* TVexaBrowserForm::LastPopup() const { return lastPopup_; }

void TVexaBrowserForm::PopupAfterProcedure(const QPoint& global, const QString& element) {
  QPointer<TVexaBrowserForm> self(this);
  // Waits, with a limit of 5000, until the tag is cleared or the form is gone. The tag is cleared
  // afterwards anyway, so after the limit the menu still shows with whatever items have arrived.
  WaitWithEvents([&] { return !self || pendingPopupTag_.isEmpty(); }, 5000);
  if (!self) return;
  pendingPopupTag_.clear();
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName("PagePopup");
  for (int i = 0; i < procedures_.popupItems.size(); ++i) {
    const QString caption = procedures_.popupItems[i];
    // A "-" caption becomes a separator and is never sent to the procedure.
    if (caption == "-") {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(caption);
    // Page items are numbered 10000 plus their index, separate from the menu's command numbers,
    // which begin at 100.
    a->setProperty(kCommand, 10000 + i);
    // Only the first 20 items reach the procedure.
    if (i >= 20) continue;
    const QString proc = procedures_.popup;
    connect(a, &QAction::triggered, this, [self, proc, caption, element] {
      if (!self) return;
      // The caption is quoted as a JSON string inside an array, then the brackets are stripped.
      // For example, He said "hi" becomes ["He said \"hi\""], and stripping leaves the script
      // literal "He said \"hi\"".
      const QString quoted =
          QString::fromUtf8(QJsonDocument(QJsonArray{caption}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
      self->ExecuteScript(QStringLiteral("%1(%2,%3 )").arg(proc, quoted, element), "JavaScript");
    });
  }
  // The browser's own items follow, when the engine described the spot.
  if (QMenu* standard = browser_->lastContextMenuRequest() ? browser_->createStandardContextMenu() : nullptr) {
    if (!menu->isEmpty() && !standard->isEmpty()) menu->addSeparator();
    // The standard actions are moved into the page menu, and the standard menu is reparented to it
    // so it is destroyed when the page menu closes.
    for (QAction* a : standard->actions()) menu->addAction(a);
    standard->setParent(menu);
  }
  lastPopup_ = menu;
  menu->popup(global);
}

}  // namespace vexa
