/*
 * Shows the offered certificates as rows of a five-column list and lets the user pick one. Each
 * row keeps its thumbprint under a user role. Rows of certificates that are not valid on the given
 * day are greyed, and their tooltip starts with the reason. showCurrent keeps the Choose button
 * and the details label in step with the current row. chosenThumbprint reads the thumbprint of
 * whichever row is current.
 */
#include "cryptobridge/chooser/cert_chooser_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vexa::crypto::chooser {

namespace {

// Column 0 of each row keeps the thumbprint under this role, apart from the shown text, and
// chosenThumbprint reads it back from there.
constexpr int kThumbprintRole = Qt::UserRole;

// Why a certificate cannot be used today; "" when it can.
QString ValidityProblem(const TCertOffer& c, QDate today) {
  // Both dates are parsed as dd.MM.yyyy; a string that does not parse gives an invalid date, and
  // that bound is then skipped, so an unreadable date never marks a certificate unusable. Expiry
  // is tested first and wins when both bounds fail.
  const QDate from = QDate::fromString(c.validFrom, QStringLiteral("dd.MM.yyyy"));
  const QDate to = QDate::fromString(c.validTo, QStringLiteral("dd.MM.yyyy"));
  if (to.isValid() && to < today) return QStringLiteral("Срок действия сертификата истёк");
  if (from.isValid() && from > today) return QStringLiteral("Срок действия сертификата ещё не начался");
  return {};
}

}  // namespace

TCertChooserDialog::TCertChooserDialog(const TChooserRequest& request, QDate today, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("CertChooser"));
  // An empty request title falls back to kDefaultChooserTitle.
  setWindowTitle(request.title.isEmpty() ? QString::fromUtf8(kDefaultChooserTitle) : request.title);
  auto* layout = new QVBoxLayout(this);

  auto* text = new QLabel(request.text, this);
  text->setObjectName(QStringLiteral("Text"));
  text->setWordWrap(true);
  // Plain text, so the request text is never read as markup; the label is hidden when there is no
  // text.
  text->setTextFormat(Qt::PlainText);
  text->setVisible(!request.text.isEmpty());
  layout->addWidget(text);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("Certificates"));
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setHeaderLabels({QStringLiteral("Кому выдан"), QStringLiteral("Кем выдан"), QStringLiteral("Действителен с"),
                          QStringLiteral("Действителен по"), QStringLiteral("Назначение")});
  for (const TCertOffer& c : request.certificates) {
    auto* item = new QTreeWidgetItem(list_, {c.subjectName, c.issuerName, c.validFrom, c.validTo, c.usage});
    item->setData(0, kThumbprintRole, c.thumbprint);
    QString tip = QStringLiteral("Кому выдан: %1\nКем выдан: %2\nОтпечаток: %3").arg(c.subject, c.issuer, c.thumbprint);
    const QString problem = ValidityProblem(c, today);
    if (!problem.isEmpty()) {
      // The problem goes in front of the usual tooltip, and every column is drawn with the
      // disabled text brush; the row itself stays selectable.
      tip = problem + "\n" + tip;
      for (int col = 0; col < list_->columnCount(); ++col) item->setForeground(col, palette().brush(QPalette::Disabled, QPalette::Text));
    }
    // Every column gets the same tooltip; showCurrent copies column 0's tooltip into the details
    // label, so the details also show the problem line.
    for (int col = 0; col < list_->columnCount(); ++col) item->setToolTip(col, tip);
  }
  for (int col = 0; col < list_->columnCount(); ++col) list_->resizeColumnToContents(col);
  layout->addWidget(list_, 1);

  details_ = new QLabel(this);
  details_->setObjectName(QStringLiteral("Details"));
  details_->setTextFormat(Qt::PlainText);
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  details_->setWordWrap(true);
  layout->addWidget(details_);

  auto* buttons = new QDialogButtonBox(this);
  choose_ = buttons->addButton(QStringLiteral("Выбрать"), QDialogButtonBox::AcceptRole);
  choose_->setObjectName(QStringLiteral("Choose"));
  choose_->setDefault(true);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("Cancel"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(list_, &QTreeWidget::currentItemChanged, this, &TCertChooserDialog::showCurrent);

  // The first row is made current before showCurrent runs, so Choose starts enabled whenever the
  // list has rows and disabled when it is empty.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  showCurrent();
  list_->setFocus();
  int width = 0;
  for (int col = 0; col < list_->columnCount(); ++col) width += list_->columnWidth(col);
  // The width is the sum of the column widths plus 40, kept between 560 and 1000: columns of 700
  // in total give 740, and columns of 1200 give 1000.
  resize(qBound(560, width + 40, 1000), 360);
}

QString TCertChooserDialog::chosenThumbprint() const {
  const QTreeWidgetItem* item = list_->currentItem();
  return item ? item->data(0, kThumbprintRole).toString() : QString();
}

void TCertChooserDialog::showCurrent() {
  const QTreeWidgetItem* item = list_->currentItem();
  choose_->setEnabled(item != nullptr);
  details_->setText(item ? item->toolTip(0) : QString());
}

}  // namespace vexa::crypto::chooser
