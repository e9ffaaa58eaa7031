// The report window's Excel export, as the user sees its outcome: the
// status bar names the workbook and says whether a program opened it; when
// none could, the user may show the workbook's folder or save it elsewhere.
#include <QDir>
#include <QPointer>

#include "base/fs_util.h"
#include "base/ui_services.h"
#include "report/window/report_form.h"

namespace vexa {

// Reports the outcome of an Excel export in the status bar and, when no program opens the
// workbook, offers to show its folder or copy it elsewhere. OpenExported sets a first status, then
// hands the path to opener_. The opener's callback either updates the status or falls through to
// ExportNotOpened. That method asks with a three-button box, then opens the folder through the
// same opener or calls SaveExportAs, which copies the written file's bytes to a path picked in a
// save dialog.
void TReportForm::OpenExported(const std::string& path) {
  SetStatus("Книга Excel записана: " + path);
  // The opener reports back later, possibly after the window is gone; the guarded pointer is then
  // null and the callback does nothing.
  QPointer<TReportForm> self(this);
  opener_->Open(path, [self, path](bool opened) {
    if (!self) return;
    if (opened) self->SetStatus("Книга Excel записана и открыта: " + path);
    else self->ExportNotOpened(path);
  });
}

void TReportForm::ExportNotOpened(const std::string& path) {
  SetStatus("Книга Excel записана, но ни одна программа ее не открыла: " + path);
  MessageBoxRequest ask;
  ask.caption = "Экспорт в MS Excel";
  ask.text = "Книга записана в файл " + path +
             ", но ни одна программа не смогла ее открыть.\n"
             "Показать папку с файлом или сохранить книгу в другом месте?";
  ask.buttons = MsgButtons::YesNoCancel;
  ask.buttonCaptions = {"Показать папку", "Сохранить как...", "Отмена"};
  ask.icon = MsgIcon::Warning;
  switch (Ui().MessageBox(ask)) {
    case MsgResult::Yes: {
      std::string folder = ExtractFilePath(path);
      // A trailing slash is dropped except for the root: "/home/u/" becomes "/home/u", while "/"
      // stays as it is.
      if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      QPointer<TReportForm> self(this);
      opener_->Open(folder, [self, folder, path](bool opened) {
        if (!self) return;
        self->SetStatus(opened ? "Открыта папка " + folder
                               : "Не удалось открыть папку " + folder + " с книгой " + ExtractFileName(path));
      });
      break;
    }
    case MsgResult::No:
      SaveExportAs(path);
      break;
    default:
      break;
  }
}

void TReportForm::SaveExportAs(const std::string& path) {
  FileDialogRequest request;
  const std::string& form = session_.SavingFormId();
  // The suggested name is the saving form id, or the grid's default form when that id is empty,
  // under the home folder: form "F1" gives "<home>/F1.xls".
  request.fileName = QDir::homePath().toStdString() + "/" + (form.empty() ? Grid().DefaultForm() : form) + ".xls";
  request.filter = "Книга Excel (*.xls)|*.xls";
  request.defaultExt = "xls";
  request.caption = "Сохранить как";
  request.save = true;
  const std::optional<std::string> target = Ui().FileDialog(request);
  if (!target) return;
  std::string bytes;
  // The workbook already written at path is copied byte for byte, and a failed read or failed
  // write both end in the same error naming the target.
  if (!ReadWholeFile(path, bytes) || !WriteFileSafely(*target, bytes)) {
    ShowError("Не удалось сохранить книгу в файл " + *target);
    return;
  }
  SetStatus("Книга Excel сохранена: " + *target);
}

}  // namespace vexa
