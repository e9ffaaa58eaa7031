#pragma once
// The certificate chooser's window: the caller's text, one row per offered
// certificate (to whom and by whom it was issued, its validity and what it
// may be used for), the full names of the current one, and "Выбрать" /
// "Отмена". Enter or a double click chooses the current row, Escape
// cancels. Certificates outside their validity are shown greyed, with the
// reason, and can still be chosen.

#include <QDate>
#include <QDialog>

#include "cryptobridge/chooser/chooser_request.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vexa::crypto::chooser {

// The title when the caller gives none.
inline constexpr const char* kDefaultChooserTitle = "Выберите сертификат ключа ЭП";

class TCertChooserDialog : public QDialog {
  Q_OBJECT
 public:
  // `today` decides which certificates are outside their validity.
  explicit TCertChooserDialog(const TChooserRequest& request, QDate today = QDate::currentDate(),
                              QWidget* parent = nullptr);

  // The thumbprint of the current row; "" when there is none.
  QString chosenThumbprint() const;

 private:
  void showCurrent();

  QTreeWidget* list_ = nullptr;
  QLabel* details_ = nullptr;
  QPushButton* choose_ = nullptr;
};

}  // namespace vexa::crypto::chooser
