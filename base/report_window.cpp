/*
 * Asks whether to save changes with Yes, No and Cancel, and returns the button the UI services
 * report.
 */
#include "base/report_window.h"

#include "base/ui_services.h"

namespace vexa {

MsgResult AskToSaveChanges() {
  MessageBoxRequest box;
  box.text = "Сохранить изменения?";
  box.caption = "Подтверждение";
  box.buttons = MsgButtons::YesNoCancel;
  box.icon = MsgIcon::Question;
  return Ui().MessageBox(box);
}

}  // namespace vexa
