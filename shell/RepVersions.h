#pragma once
// The update checker of the main window. A page configures it
// (checkNewVersions); it compares the program's version with the versions
// list, shows newer versions with their features in "Проверка обновлений",
// and downloads the new version as a program or an archive on a worker
// thread, saving it and, when the user asks, starting it.
//
// A downloaded file is started only after the user confirms, and only when
// its SHA-256 digest matches the one the versions list gives for it (when
// the list gives one). Threads: the window and the checker live on the
// user-interface thread; only the download runs on its own thread and
// reports through queued signals.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QWidget;

namespace vexa {

class TVerCheckForm;

class TRepVersions : public QObject {
  Q_OBJECT
 public:
  explicit TRepVersions(QObject* owner);
  ~TRepVersions() override;

  QString LocalFileName;
  QString URL;
  bool TestEachTime = false;
  QString DownloadURL;
  QString LocalFolder;
  bool Active = false;
  QString ChoosedExtension = QStringLiteral("exe");
  QString CurrentVersion;
  QString CurrentDate;
  std::function<void()> OnNeedClose;

  // Starts the automatic check: one second from now, and every second until
  // a page has made the checker Active; then a quiet check when TestEachTime.
  void StartAutomaticCheck();
  // Checks; with `withWindow` the window shows whatever the outcome.
  void Check(bool withWindow);
  // The download folder (LocalFolder or "Tarmilon_Downloads" in the local
  // application-data folder).
  QString DownloadFolder() const;
  QString VersionText() const;
  QString DateText() const;

  // The window of the latest check (tests look at it).
  QPointer<TVerCheckForm> LastWindow;

 private:
  QTimer* timer_ = nullptr;
};

// Downloads an address into a file on its own thread: written to a
// temporary name in the target folder and renamed when complete.
class TDownloadThread : public QThread {
  Q_OBJECT
 public:
  TDownloadThread(QString address, QString fileName, QObject* parent);
  void Cancel() { cancelled_ = true; }

 signals:
  void progress(qint64 done, qint64 total);
  void finishedOk();
  void failed(const QString& message);

 protected:
  void run() override;

 private:
  QString address_;
  QString fileName_;
  std::atomic<bool> cancelled_{false};
};

class TVerCheckForm : public QDialog {
  Q_OBJECT
 public:
  TVerCheckForm(TRepVersions* checker, QWidget* parent = nullptr);
  ~TVerCheckForm() override;

  // Fills the window from a check; true when an update was found.
  bool Fill(bool listLoaded, const QString& newestVersion, const QString& newestDigest,
            const std::vector<std::pair<QString, QStringList>>& versions);
  void Download(int tag);

  QWidget *LastVersionPanel, *NeedInternetPanel, *UpdatePanel;
  QCheckBox *Auto1, *Auto2, *Auto3;
  QLabel *localver, *remotever, *message;
  QTreeWidget* Details;
  QComboBox* ExtCombo;
  QProgressBar* progress;
  QPushButton *installButton, *downloadButton, *closeButton;
  QString DownloadFile;
  QString Digest;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Finished(int tag);
  void RunDownloaded();
  QPointer<TRepVersions> checker_;
  QPointer<TDownloadThread> thread_;
};

// The SHA-256 digest of a file, lower-case hex; empty when unreadable.
QString FileSha256(const QString& fileName);

}  // namespace vexa
