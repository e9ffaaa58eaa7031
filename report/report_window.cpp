/*
 * Builds the save-changes question as a Yes/No/Cancel message box, appends each given form name
 * under a one-form or several-forms heading, and returns the user's button.
 */
#include "report/report_window.h"

#include "base/ui_services.h"

namespace vexa {

MsgResult AskToSaveChanges(const std::vector<std::string>& reports) {
  MessageBoxRequest box;
  box.text = "Сохранить изменения?";
  if (!reports.empty()) {
    box.text += reports.size() == 1 ? "\n\nНе сохранены изменения в форме:" : "\n\nНе сохранены изменения в формах:";
    for (const std::string& r : reports) box.text += "\n  " + r;
  }
  box.caption = "Подтверждение";
  box.buttons = MsgButtons::YesNoCancel;
  box.icon = MsgIcon::Question;
  return Ui().MessageBox(box);
}

}  // namespace vexa
