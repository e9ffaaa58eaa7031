/*
 * Checks a versions list for releases newer than the running program, shows them in a dialog, and
 * downloads and optionally starts the chosen file. TRepVersions holds the settings a page sets and
 * runs Check, which reads the list, keeps the newer entries and hands them to a fresh
 * TVerCheckForm through Fill; Fill picks one of three panels and reports whether the window must
 * show. From the form, Download builds the target name and address and starts a TDownloadThread,
 * whose queued signals drive the progress bar and end in Finished, which either opens the download
 * folder or passes to RunDownloaded for the digest check and the user's confirmation. The form
 * writes the chosen extension and the auto-check box back into the checker, which it reaches
 * through a guarded pointer.
 */
#include "shell/RepVersions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/ui_services.h"
#include "base/work_folders.h"
#include "services/address.h"
#include "shell/version_list.h"

namespace vexa {

namespace {

// Caption of the auto-check boxes on the two panels without an update; the update panel's box uses
// a shorter text of its own.
const char* kAutoCaption = "Автоматически проверять наличие обновлений при запуске программы";
const char* kAutoHint =
    "Поставьте крестик, если Вы хотите, чтобы программа\r\nпроверяла наличие обновлений на сайте "
    "разработчика\r\nпри каждом запуске автоматически";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Extensions in the order of the items of ExtCombo, so a combo index maps straight to an
// extension: 0 is exe, 1 rar, 2 zip.
const QStringList& Extensions() {
  static const QStringList list{"exe", "rar", "zip"};
  return list;
}

// Makes one of the three auto-check boxes, all sharing the same tooltip; the object name lets
// tests find each one.
QCheckBox* AutoBox(QWidget* parent, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setToolTip(QString::fromUtf8(kAutoHint));
  return box;
}

}  // namespace

// Hashes the whole file by letting the hash read the open device to its end; toHex gives
// lower-case hex, the form in which RunDownloaded compares it with the list's digest. An
// unopenable file gives an empty string, which never equals a non-empty digest.
QString FileSha256(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return QString::fromLatin1(hash.result().toHex());
}

TRepVersions::TRepVersions(QObject* owner) : QObject(owner) {}
TRepVersions::~TRepVersions() = default;

// A set CurrentVersion wins; otherwise only the first two dot-separated parts of the application
// version are kept, with a missing part filled by 0, e.g. 2.4.7 gives 2.4 and 3 gives 3.0.
QString TRepVersions::VersionText() const {
  if (!CurrentVersion.isEmpty()) return CurrentVersion;
  const QStringList parts = QCoreApplication::applicationVersion().split('.');
  return parts.value(0, "0") + "." + parts.value(1, "0");
}

// Without CurrentDate, falls back to the modification time of the program file, formatted as
// hours, minutes and seconds.
QString TRepVersions::DateText() const {
  if (!CurrentDate.isEmpty()) return CurrentDate;
  return QFileInfo(QCoreApplication::applicationFilePath()).lastModified().time().toString("HH:mm:ss");
}

// The default folder is created on each call when missing; a set LocalFolder is returned as is,
// without creating it.
QString TRepVersions::DownloadFolder() const {
  if (!LocalFolder.isEmpty()) return LocalFolder;
  const QString folder = Q(LocalAppDataFolder()) + "/Tarmilon_Downloads";
  QDir().mkpath(folder);
  return folder;
}

// Replaces any earlier timer, so calling this again restarts the wait instead of adding a second
// one. The timer keeps polling once a second while Active is false and stops for good on the first
// tick after a page sets Active; only then, and only with TestEachTime, does a quiet check run.
void TRepVersions::StartAutomaticCheck() {
  delete timer_;
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (!Active) return;
    timer_->stop();
    if (TestEachTime) Check(false);
  });
  timer_->start();
}

void TRepVersions::Check(bool withWindow) {
  // Each check makes a new top-level window; LastWindow is a guarded pointer, so it turns null
  // once that window is deleted, either on close or by the deleteLater below.
  auto* form = new TVerCheckForm(this);
  LastWindow = form;
  std::string text;
  bool loaded = false;
  std::vector<TVersionEntry> newer;
  // Any failure to open, read or parse the list lands in the catch with loaded false, which Fill
  // turns into the panel asking for an internet connection; newer stays empty then.
  try {
    TStreamPtr stream = OpenReadStreamOrThrow(URL.toStdString());
    text = stream->ReadAll();
    newer = NewerVersions(ParseVersionList(text), VersionText().toStdString());
    loaded = true;
  } catch (const std::exception&) {
    loaded = false;
  }
  std::vector<std::pair<QString, QStringList>> shown;
  QString newest, digest;
  // newest and digest end up from the last newer entry, so the order NewerVersions returns decides
  // which version is downloaded; each entry becomes a line like "2.5 от 01.03.2026" with its
  // features as children.
  for (const TVersionEntry& e : newer) {
    QStringList features;
    for (const std::string& f : e.features) features << Q(f);
    newest = Q(e.id);
    digest = Q(e.sha256);
    shown.emplace_back(Q(e.id) + " от " + Q(e.date), features);
  }
  // Fill returns true only when a newer version is listed; a quiet check with no update or with an
  // unreadable list throws the window away unseen.
  const bool found = form->Fill(loaded, newest, digest, shown);
  if (found || withWindow) {
    form->show();
  } else {
    form->deleteLater();
  }
}

TDownloadThread::TDownloadThread(QString address, QString fileName, QObject* parent)
    : QThread(parent), address_(std::move(address)), fileName_(std::move(fileName)) {}

// Writes to the file name plus .part and swaps it in only after every block is written and
// flushed, so the target name never holds a partial file. Every error, a cancel included, becomes
// an exception that removes the partial file and emits failed; the signals reach the form's thread
// queued.
void TDownloadThread::run() {
  const QString partial = fileName_ + ".part";
  try {
    TStreamPtr source = OpenReadStreamOrThrow(address_.toStdString());
    const int64_t total = source->Size();
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write " + partial.toStdString());
    char block[65536];
    int64_t done = 0;
    for (;;) {
      // The cancel flag is checked once per 64 KiB block, so Cancel takes effect within one read.
      if (cancelled_) throw std::runtime_error("cancelled");
      const size_t got = source->Read(block, sizeof block);
      if (got == 0) break;
      if (out.write(block, static_cast<qint64>(got)) != static_cast<qint64>(got)) throw std::runtime_error("write failed");
      done += static_cast<int64_t>(got);
      // total is whatever Size reports and is passed on unchanged; the form uses it only when
      // positive.
      emit progress(done, total);
    }
    if (!out.flush()) throw std::runtime_error("write failed");
    out.close();
    // QFile::rename does not overwrite an existing file, so an earlier download under the same
    // name is removed first.
    QFile::remove(fileName_);
    if (!QFile::rename(partial, fileName_)) throw std::runtime_error("rename failed");
    emit finishedOk();
  } catch (const std::exception& e) {
    QFile::remove(partial);
    emit failed(QString::fromStdString(e.what()));
  }
}

// Builds all three panels up front without hiding any; Fill decides which one shows. The window
// deletes itself on close and stays above other windows.
TVerCheckForm::TVerCheckForm(TRepVersions* checker, QWidget* parent) : QDialog(parent), checker_(checker) {
  setObjectName("TVerCheckForm");
  setWindowTitle(QStringLiteral("Проверка обновлений"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);

  LastVersionPanel = new QWidget(this);
  LastVersionPanel->setObjectName("LastVersionPanel");
  {
    auto* l = new QVBoxLayout(LastVersionPanel);
    l->addWidget(new QLabel(QStringLiteral("У Вас установлена последняя версия программы"), LastVersionPanel));
    Auto1 = AutoBox(LastVersionPanel, "Auto1", QString::fromUtf8(kAutoCaption));
    l->addWidget(Auto1);
    auto* ok = new QPushButton(QStringLiteral("OK"), LastVersionPanel);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    l->addWidget(ok, 0, Qt::AlignRight);
  }
  NeedInternetPanel = new QWidget(this);
  NeedInternetPanel->setObjectName("NeedInternetPanel");
  {
    auto* l = new QVBoxLayout(NeedInternetPanel);
    l->addWidget(new QLabel(QStringLiteral("Для проверки обновлений требуется соединение с интернет"), NeedInternetPanel));
    Auto2 = AutoBox(NeedInternetPanel, "Auto2", QString::fromUtf8(kAutoCaption));
    l->addWidget(Auto2);
    auto* ok = new QPushButton(QStringLiteral("OK"), NeedInternetPanel);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    l->addWidget(ok, 0, Qt::AlignRight);
  }
  UpdatePanel = new QWidget(this);
  UpdatePanel->setObjectName("UpdatePanel");
  {
    auto* l = new QVBoxLayout(UpdatePanel);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("Ваша версия программы:"), UpdatePanel));
    localver = new QLabel(UpdatePanel);
    localver->setObjectName("localver");
    row1->addWidget(localver, 1);
    l->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("Последняя версия программы:"), UpdatePanel));
    remotever = new QLabel(UpdatePanel);
    remotever->setObjectName("remotever");
    row2->addWidget(remotever, 1);
    l->addLayout(row2);
    l->addWidget(new QLabel(QStringLiteral("Ниже приведен список отличий последней версии программы от текущей:"), UpdatePanel));
    Details = new QTreeWidget(UpdatePanel);
    Details->setObjectName("Details");
    Details->setHeaderHidden(true);
    Details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->addWidget(Details, 1);
    Auto3 = AutoBox(UpdatePanel, "Auto3", QStringLiteral("Автоматически проверять наличие обновлений"));
    l->addWidget(Auto3);
    auto* row3 = new QHBoxLayout;
    row3->addWidget(new QLabel(QStringLiteral("Загружать"), UpdatePanel));
    ExtCombo = new QComboBox(UpdatePanel);
    ExtCombo->setObjectName("ExtCombo");
    ExtCombo->addItems({QStringLiteral("Исполняемый файл"), QStringLiteral("Архив WinRAR"), QStringLiteral("Архив WinZip")});
    row3->addWidget(ExtCombo, 1);
    l->addLayout(row3);
    progress = new QProgressBar(UpdatePanel);
    progress->setObjectName("progress");
    l->addWidget(progress);
    message = new QLabel(UpdatePanel);
    message->setObjectName("message");
    message->setWordWrap(true);
    l->addWidget(message);
    auto* buttons = new QHBoxLayout;
    installButton = new QPushButton(QStringLiteral("Загрузить и установить"), UpdatePanel);
    installButton->setDefault(true);
    downloadButton = new QPushButton(QStringLiteral("Только загрузить"), UpdatePanel);
    closeButton = new QPushButton(QStringLiteral("Закрыть"), UpdatePanel);
    buttons->addWidget(installButton);
    buttons->addWidget(downloadButton);
    buttons->addWidget(closeButton);
    l->addLayout(buttons);
    // Tag 3 means download and install, tag 1 download only; Download and Finished branch on these
    // numbers.
    connect(installButton, &QPushButton::clicked, this, [this] { Download(3); });
    connect(downloadButton, &QPushButton::clicked, this, [this] { Download(1); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
  }
  layout->addWidget(LastVersionPanel);
  layout->addWidget(NeedInternetPanel);
  layout->addWidget(UpdatePanel);

  // Ticking the box on either other panel is mirrored into Auto1, the only box closeEvent reads,
  // so the choice is kept whichever panel was shown.
  connect(Auto2, &QCheckBox::toggled, Auto1, &QCheckBox::setChecked);
  connect(Auto3, &QCheckBox::toggled, Auto1, &QCheckBox::setChecked);
  // A new combo choice is written straight back to the checker, so later Fill and Download calls
  // use it; an index past the list falls back to exe.
  connect(ExtCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (checker_ && i >= 0) checker_->ChoosedExtension = Extensions().value(i, "exe");
  });
}

// A running download is asked to stop and waited for, so the worker never outlives the form that
// is its parent and the receiver of its signals.
TVerCheckForm::~TVerCheckForm() {
  if (thread_) {
    thread_->Cancel();
    thread_->wait();
  }
}

bool TVerCheckForm::Fill(bool listLoaded, const QString& newestVersion, const QString& newestDigest,
                         const std::vector<std::pair<QString, QStringList>>& versions) {
  TRepVersions& c = *checker_;
  // An extension not in the list gives index -1, clamped to the first item.
  ExtCombo->setCurrentIndex(std::max<qsizetype>(0, Extensions().indexOf(c.ChoosedExtension)));
  localver->setText(c.VersionText() + " от " + c.DateText());
  // All three boxes start from the same setting, whichever panel ends up shown.
  for (QCheckBox* box : {Auto1, Auto2, Auto3}) box->setChecked(c.TestEachTime);
  Details->clear();
  // The digest is stored before the load check; Download and RunDownloaded test it later.
  Digest = newestDigest;
  if (!listLoaded) {
    LastVersionPanel->hide();
    UpdatePanel->hide();
    NeedInternetPanel->show();
    adjustSize();
    return false;
  }
  // remotever ends up with the last entry's text, matching the newest version Check passed in;
  // Download later parses the version back out of it.
  for (const auto& [text, features] : versions) {
    remotever->setText(text);
    auto* node = new QTreeWidgetItem(Details, QStringList{text});
    for (const QString& f : features) new QTreeWidgetItem(node, QStringList{f});
  }
  Details->expandAll();
  const bool found = Details->topLevelItemCount() > 0;
  UpdatePanel->setVisible(found);
  LastVersionPanel->setVisible(!found);
  NeedInternetPanel->hide();
  if (found) {
    // The same name Download will build, e.g. downloads/setup_2_5.zip for setup.exe, version 2.5
    // and zip; when it already exists the window offers to install it without fetching it again.
    DownloadFile = QString::fromStdString(DownloadFileName(c.DownloadFolder().toStdString(), c.LocalFileName.toStdString(),
                                                           newestVersion.toStdString(), c.ChoosedExtension.toStdString()));
    if (QFile::exists(DownloadFile)) {
      progress->hide();
      message->setText(QStringLiteral("Вы загрузили, но не установили обновление"));
      message->setStyleSheet("color: red; font-weight: bold;");
      installButton->setText(QStringLiteral("Установить"));
      downloadButton->setText(QStringLiteral("Загрузить вновь"));
    }
  }
  adjustSize();
  return found;
}

void TVerCheckForm::Download(int tag) {
  if (!checker_) return;
  progress->show();
  message->clear();
  message->setStyleSheet(QString());
  const QString extension = checker_->ChoosedExtension;
  // The version is the part of remotever before " от ", e.g. "2.5 от 01.03.2026" gives 2.5, so
  // this must stay in step with the text Check builds.
  DownloadFile = QString::fromStdString(DownloadFileName(checker_->DownloadFolder().toStdString(),
                                                         checker_->LocalFileName.toStdString(),
                                                         remotever->text().section(" от ", 0, 0).toStdString(),
                                                         extension.toStdString()));
  // With tag 3 an existing file is run at once; RunDownloaded still checks its digest.
  if (tag == 3 && QFile::exists(DownloadFile)) {
    RunDownloaded();
    return;
  }
  const QString address =
      QString::fromStdString(DownloadAddress(checker_->DownloadURL.toStdString(), extension.toStdString()));
  // When DownloadNeedsDigest flags the address and the list gives no digest, nothing is fetched,
  // since the file could not be checked before it runs.
  if (Digest.isEmpty() && DownloadNeedsDigest(address.toStdString())) {
    progress->hide();
    message->setText(QStringLiteral("Обновление не загружено: адрес загрузки не защищен (http), "
                                    "а список версий не содержит контрольной суммы файла"));
    return;
  }
  // The thread is a child of the form and thread_ a guarded pointer, so the destructor can cancel
  // it; it deletes itself once run returns.
  auto* thread = new TDownloadThread(address, DownloadFile, this);
  thread_ = thread;
  // QProgressBar takes int, so both values are clamped to INT32_MAX; a zero or negative total
  // leaves the bar untouched.
  connect(thread, &TDownloadThread::progress, this, [this](qint64 done, qint64 total) {
    if (total > 0) {
      progress->setMaximum(static_cast<int>(std::min<qint64>(total, INT32_MAX)));
      progress->setValue(static_cast<int>(std::min<qint64>(done, INT32_MAX)));
    }
  });
  connect(thread, &TDownloadThread::finishedOk, this, [this, tag] { Finished(tag); });
  // The thread already removed the .part file; this also removes any file under the final name.
  connect(thread, &TDownloadThread::failed, this, [this](const QString&) {
    progress->reset();
    QFile::remove(DownloadFile);
    message->setText(QStringLiteral("Ошибка загрузки обновления"));
  });
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

// With tag 1 the folder is opened for the user instead of running the file, so no digest check
// happens here; any other tag goes to RunDownloaded, which checks it.
void TVerCheckForm::Finished(int tag) {
  progress->reset();
  if (tag == 1) {
    const QFileInfo info(DownloadFile);
    message->setText(QStringLiteral("Загрузка завершена. Для обновления программы \rнеобходимо открыть файл ") +
                     info.fileName() + "," + "\n" + "сохраненный " + "в папке " + "\n" + info.absolutePath() + "\n" +
                     QStringLiteral("Папка сейчас будет открыта в проводнике."));
    Ui().OpenWithProgram(info.absolutePath().toStdString(), "");
    return;
  }
  RunDownloaded();
}

void TVerCheckForm::RunDownloaded() {
  // A downloaded program runs only when its digest matches the list's and
  // the user says so.
  if (!Digest.isEmpty() && FileSha256(DownloadFile) != Digest) {
    QFile::remove(DownloadFile);
    message->setText(QStringLiteral("Загруженный файл не совпадает с объявленным в списке версий и удален"));
    return;
  }
  MessageBoxRequest request;
  request.caption = "Подтверждение";
  request.text = "Запустить установку обновления из файла " + DownloadFile.toStdString() + "?";
  request.buttons = MsgButtons::YesNo;
  request.icon = MsgIcon::Question;
  request.defaultButton = 1;
  // Only an explicit Yes opens the file; any other answer leaves it downloaded for the next check
  // to offer.
  if (Ui().MessageBox(request) != MsgResult::Yes) return;
  Ui().OpenWithProgram(DownloadFile.toStdString(), "");
}

// Stores the auto-check choice from Auto1, which the other boxes feed, back into the checker if it
// still exists.
void TVerCheckForm::closeEvent(QCloseEvent* event) {
  if (checker_) checker_->TestEachTime = Auto1->isChecked();
  QDialog::closeEvent(event);
}

}  // namespace vexa
