/*
 * Implements the program's UiServices on Qt widgets. Message boxes are built from the request's
 * button set: each standard Qt button is paired with the MsgResult it answers, and the buttons can
 * carry the request's own captions. Every box and dialog is parented to the active modal widget
 * or, failing that, the active window. Event pumping, the task posting that moves work onto the
 * application's thread, and a progress dialog that pumps events on each update complete the
 * services.
 */
#include "shell/qt_ui_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include "shell/run_soon.h"

#include <vector>

namespace vexa {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A box opened while another modal dialog is up is parented to that dialog, so it stacks above it.
// With neither a modal widget nor an active window it returns null, and the dialog is top-level.
QWidget* Owner() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  return nullptr;
}

struct ButtonSpec {
  QMessageBox::StandardButton button;
  MsgResult result;
};

// The order matters to MessageBox: request.buttonCaptions[i] replaces the i-th caption, and the
// last entry is the escape button. Each case yields at least one entry, which MessageBox relies
// on.
std::vector<ButtonSpec> ButtonsOf(MsgButtons buttons) {
  using B = QMessageBox;
  switch (buttons) {
    case MsgButtons::Ok: return {{B::Ok, MsgResult::Ok}};
    case MsgButtons::OkCancel: return {{B::Ok, MsgResult::Ok}, {B::Cancel, MsgResult::Cancel}};
    case MsgButtons::AbortRetryIgnore:
      return {{B::Abort, MsgResult::Abort}, {B::Retry, MsgResult::Retry}, {B::Ignore, MsgResult::Ignore}};
    case MsgButtons::YesNoCancel:
      return {{B::Yes, MsgResult::Yes}, {B::No, MsgResult::No}, {B::Cancel, MsgResult::Cancel}};
    case MsgButtons::YesNo: return {{B::Yes, MsgResult::Yes}, {B::No, MsgResult::No}};
    case MsgButtons::RetryCancel: return {{B::Retry, MsgResult::Retry}, {B::Cancel, MsgResult::Cancel}};
  }
  // A value outside the listed cases falls back to a single OK button.
  return {{B::Ok, MsgResult::Ok}};
}

// The buttons read in the program's language.
QString Caption(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return QStringLiteral("OK");
    case QMessageBox::Cancel: return QStringLiteral("Отмена");
    case QMessageBox::Abort: return QStringLiteral("Прервать");
    case QMessageBox::Retry: return QStringLiteral("Повтор");
    case QMessageBox::Ignore: return QStringLiteral("Пропустить");
    case QMessageBox::Yes: return QStringLiteral("Да");
    case QMessageBox::No: return QStringLiteral("Нет");
    default: return QString();
  }
}

// Starts on a 0..100 range and shows itself at once, application-modal. Auto close and auto reset
// are off, so reaching the maximum neither hides the dialog nor clears wasCanceled.
class QtProgressDialog : public IProgressDialog {
 public:
  explicit QtProgressDialog(const std::string& cancelMessage)
      : dialog_(QString(), cancelMessage.empty() ? QStringLiteral("Отмена") : Q(cancelMessage), 0, 100, Owner()) {
    dialog_.setWindowModality(Qt::ApplicationModal);
    dialog_.setMinimumDuration(0);
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    dialog_.show();
  }
  void SetTitle(const std::string& title) override { dialog_.setWindowTitle(Q(title)); }
  void SetLine(const std::string& line) override { dialog_.setLabelText(Q(line)); }
  void SetProgress(int64_t position, int64_t maximum) override {
    // Large sizes are scaled into the bar's range.
    const int64_t scale = maximum > INT32_MAX ? maximum / INT32_MAX + 1 : 1;
    dialog_.setMaximum(static_cast<int>(maximum / scale));
    dialog_.setValue(static_cast<int>(position / scale));
    // The caller works on the user-interface thread, so this pump is what repaints the bar and
    // delivers a click on the cancel button.
    QCoreApplication::processEvents();
  }
  bool CancelPressed() override {
    // Pumping first delivers a click made since the last update before the flag is read.
    QCoreApplication::processEvents();
    return dialog_.wasCanceled();
  }

 private:
  QProgressDialog dialog_;
};

}  // namespace

// Parts alternate between a description and its masks: "Текст|*.txt;*.log|Все|*" becomes "Текст
// (*.txt *.log);;Все (*)". A trailing description without masks is dropped, and an empty filter
// gives an empty string.
std::string QtNameFilters(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString masks = parts[i + 1];
    masks.replace(';', ' ');
    filters << parts[i] + " (" + masks + ")";
  }
  return filters.join(";;").toStdString();
}

MsgResult QtUiServices::MessageBox(const MessageBoxRequest& request) {
  QMessageBox box(Owner());
  box.setWindowTitle(Q(request.caption));
  box.setText(Q(request.text));
  switch (request.icon) {
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: break;
  }
  const std::vector<ButtonSpec> specs = ButtonsOf(request.buttons);
  std::vector<QPushButton*> buttons;
  // Own captions are used only when their count matches the buttons exactly; otherwise every
  // button keeps its standard caption.
  const bool ownCaptions = request.buttonCaptions.size() == specs.size();
  for (size_t i = 0; i < specs.size(); ++i) {
    QPushButton* b = box.addButton(specs[i].button);
    // Only the caption changes. A custom-captioned button still answers its standard result, so
    // the second caption of YesNoCancel answers No.
    b->setText(ownCaptions ? Q(request.buttonCaptions[i]) : Caption(specs[i].button));
    buttons.push_back(b);
  }
  // The index is clamped to the buttons. A negative value picks the first button and a value past
  // the end picks the last, so 5 with YesNo picks No. buttons is never empty, so size() - 1 cannot
  // wrap.
  const size_t def = std::min<size_t>(static_cast<size_t>(std::max(0, request.defaultButton)), buttons.size() - 1);
  box.setDefaultButton(buttons[def]);
  // Closing the box answers as its last button does (Cancel or No), or OK.
  box.setEscapeButton(buttons.back());
  box.exec();
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return specs[i].result;
  }
  // No clicked button matched, so the box answers as its escape button does.
  return specs.back().result;
}

std::optional<std::string> QtUiServices::FileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(Owner(), Q(request.caption), QString(), Q(QtNameFilters(request.filter)));
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving accepts a name that does not exist yet; opening requires an existing file.
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.defaultExt.empty()) dialog.setDefaultSuffix(Q(request.defaultExt));
  if (!request.fileName.empty()) dialog.selectFile(Q(request.fileName));
  // Cancelling, or accepting with nothing selected, gives nullopt; otherwise the first selected
  // file is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtUiServices::FolderDialog(const FolderDialogRequest& request) {
  QFileDialog dialog(Owner(), Q(request.caption), Q(request.folder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // Without canCreate the dialog is read-only, so no new folder can be made from it.
  dialog.setOption(QFileDialog::ReadOnly, !request.canCreate);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

bool QtUiServices::OpenWithProgram(const std::string& target, const std::string& params) {
  if (!params.empty()) {
    // A program with its arguments: an argument vector, never a shell line.
    return QProcess::startDetached(Q(target), QProcess::splitCommand(Q(params)));
  }
  // Without params a target with "://" opens as an address. Anything else is taken as a local
  // path, so "/data/f.pdf" opens as a file URL.
  const QUrl url = Q(target).contains("://") ? QUrl(Q(target)) : QUrl::fromLocalFile(Q(target));
  return QDesktopServices::openUrl(url);
}

void QtUiServices::ProcessEvents() { QCoreApplication::processEvents(); }

// Keyboard and mouse events stay queued, so the user cannot act on the windows while the caller
// waits.
void QtUiServices::ProcessEventsExceptInput() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

bool QtUiServices::OnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void QtUiServices::PostTask(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application the task is dropped and never runs.
  if (!app) return;
  // The queued call is what moves the task onto the application's thread. RunSoon's timer is
  // created there, since a timer fires only from its own thread's loop.
  QMetaObject::invokeMethod(
      app, [task = std::move(task)]() mutable { RunSoon(QCoreApplication::instance(), std::move(task)); },
      Qt::QueuedConnection);
}

std::unique_ptr<IProgressDialog> QtUiServices::CreateProgressDialog(const std::string& cancelMessage) {
  // The dialog is visible from construction until the returned object is destroyed.
  return std::make_unique<QtProgressDialog>(cancelMessage);
}

}  // namespace vexa
