/*
 * Runs a private CUPS scheduler for tests and points the process at it. Start checks that the
 * needed programs and the PDF driver exist, builds a temporary folder with two configuration
 * files, launches cupsd in the foreground and waits until its socket accepts connections. It then
 * adds one file-backed PDF queue per name, makes the first the default, and switches the process's
 * print system to the new socket. Run and WaitPrinted drive lpadmin and lpstat against the same
 * socket. The destructor stops cupsd, points the process at a socket that does not exist, and
 * deletes the folder.
 */
#include "printing/preview/print_queue_test_support.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cstring>

namespace vexa::testing {
namespace {

const char* const kPdfPrinterPpd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A program of the print system, or empty.
std::string FindProgram(const char* name) {
  // The sbin folders are searched first because cupsd and lpadmin usually live there and are often
  // not on a user's PATH; the plain PATH search is the fallback.
  const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name), {"/usr/sbin", "/sbin", "/usr/bin"});
  if (!found.isEmpty()) return found.toStdString();
  return QStandardPaths::findExecutable(QString::fromLatin1(name)).toStdString();
}

bool WriteText(const std::string& path, const std::string& text) {
  QFile f(Q(path));
  // Succeeds only when the file opens and every byte is written.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// True once something accepts connections on the socket.
bool Listening(const std::string& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  // connect on a Unix socket succeeds only while a process listens on it, so a leftover socket
  // file alone reads as not listening.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

void UseCupsServer(const std::string& socket) {
  qputenv("CUPS_SERVER", QByteArray::fromStdString(socket));
  // The print library keeps the server it found first (per thread): have
  // it look again. The library is the one the print support plug-in loads.
  if (void* cups = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_GLOBAL)) {
    using SetServer = void (*)(const char*);
    // The symbol is looked up at run time, so the program needs no link to libcups; when the
    // library cannot be loaded, only the environment variable changes.
    if (auto set = reinterpret_cast<SetServer>(::dlsym(cups, "cupsSetServer"))) set(nullptr);
  }
}

TTestPrintQueues::TTestPrintQueues(const std::vector<std::string>& queues) {
  // Ready() looks only at error_, so any failed start must leave a message there.
  if (!Start(queues) && error_.empty()) error_ = "the print spooler did not start";
}

TTestPrintQueues::~TTestPrintQueues() {
  if (cupsd_ && cupsd_->state() != QProcess::NotRunning) {
    cupsd_->terminate();
    if (!cupsd_->waitForFinished(10000)) {
      cupsd_->kill();
      cupsd_->waitForFinished(5000);
    }
  }
  // After cupsd is gone, a missing socket leaves the process with no printers, not with the
  // machine's spooler.
  UseCupsServer(folder_.empty() ? "/nonexistent/cups.sock" : folder_ + "/gone.sock");
  if (!folder_.empty()) QDir(Q(folder_)).removeRecursively();
}

std::string TTestPrintQueues::OutputOf(const std::string& queue) const { return folder_ + "/out/" + queue + ".pdf"; }

bool TTestPrintQueues::Run(const std::string& program, const std::vector<std::string>& args,
                           std::string* output) const {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Every helper program gets the private socket explicitly, so lpadmin works before UseCupsServer
  // has switched the process.
  env.insert("CUPS_SERVER", Q(socket_));
  p.setProcessEnvironment(env);
  QStringList list;
  for (const std::string& a : args) list << Q(a);
  p.start(Q(program), list);
  // A helper that hangs past 15 seconds is killed and counts as failed; its output is then not
  // read.
  if (!p.waitForFinished(15000)) {
    p.kill();
    p.waitForFinished(5000);
    return false;
  }
  if (output) *output = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::string TTestPrintQueues::LogTail() const {
  QFile log(Q(folder_ + "/log/error_log"));
  if (!log.open(QIODevice::ReadOnly)) return "(no error log)";
  const QByteArray all = log.readAll();
  // Only the last 2000 bytes, enough for the latest errors.
  return all.right(2000).toStdString();
}

bool TTestPrintQueues::Start(const std::vector<std::string>& queues) {
  const std::string cupsd = FindProgram("cupsd"), lpadmin = FindProgram("lpadmin");
  if (cupsd.empty() || lpadmin.empty() || FindProgram("lpstat").empty()) {
    error_ = "cupsd, lpadmin or lpstat is missing: scripts/setup installs them (package cups)";
    return false;
  }
  if (!QFileInfo::exists(QString::fromLatin1(kPdfPrinterPpd))) {
    error_ = std::string(kPdfPrinterPpd) + " is missing: scripts/setup installs it (package cups, with cups-filters)";
    return false;
  }
  // mkdtemp replaces the six X's in place, which is why the buffer of a std::string is passed.
  std::string pattern = QDir::tempPath().toStdString() + "/cups-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    error_ = "cannot make a folder for the print spooler under " + QDir::tempPath().toStdString();
    return false;
  }
  folder_ = pattern;
  socket_ = folder_ + "/cups.sock";
  // sun_path also holds the terminating zero, so a path of exactly its size would be cut short.
  if (socket_.size() >= sizeof(sockaddr_un::sun_path)) {
    error_ = "the spooler's socket path is too long: " + socket_;
    return false;
  }
  // The filters run as the spooler's user (lp), which must reach the
  // folders and write the temporary one.
  ::chmod(folder_.c_str(), 0755);
  for (const char* sub : {"etc", "spool", "cache", "state", "log", "out"}) QDir().mkpath(Q(folder_ + "/" + sub));
  QDir().mkpath(Q(folder_ + "/tmp"));
  ::chmod((folder_ + "/tmp").c_str(), 01777);
  // cups-files.conf keeps every path cupsd writes inside the folder, and FileDevice Yes permits
  // the file: device URIs the queues use; cupsd.conf listens only on the socket and lets any local
  // client administer and print without authentication.
  const bool written =
      WriteText(folder_ + "/cups-files.conf",
                "ServerRoot " + folder_ + "/etc\nRequestRoot " + folder_ + "/spool\nTempDir " + folder_ +
                    "/tmp\nCacheDir " + folder_ + "/cache\nStateDir " + folder_ + "/state\nAccessLog " + folder_ +
                    "/log/access_log\nErrorLog " + folder_ + "/log/error_log\nPageLog " + folder_ +
                    "/log/page_log\nPrintcap " + folder_ + "/printcap\nFileDevice Yes\nSandboxing Relaxed\n") &&
      WriteText(folder_ + "/cupsd.conf",
                "Listen " + socket_ +
                    "\nBrowsing No\nWebInterface No\nLogLevel warn\nDefaultAuthType None\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
                    "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                    "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  if (!written) {
    error_ = "cannot write the spooler's configuration in " + folder_;
    return false;
  }
  cupsd_ = std::make_unique<QProcess>();
  // Merged channels let the failure message read cupsd's whole output with one readAll.
  cupsd_->setProcessChannelMode(QProcess::MergedChannels);
  // A test that dies (a crash, a timeout) takes its spooler with it.
  cupsd_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  // -f keeps cupsd in the foreground, so QProcess owns it and can stop it; -c and -s name the two
  // files written above.
  cupsd_->start(Q(cupsd), {"-f", "-c", Q(folder_ + "/cupsd.conf"), "-s", Q(folder_ + "/cups-files.conf")});
  if (!cupsd_->waitForStarted(10000)) {
    error_ = cupsd + " cannot be started: " + cupsd_->errorString().toStdString();
    return false;
  }
  // The wait also ends when cupsd exits, for instance on a bad configuration, instead of running
  // out the 15 seconds.
  const bool up = QTest::qWaitFor([this] { return Listening(socket_) || cupsd_->state() == QProcess::NotRunning; },
                                  15000);
  // The second check tells a real start from a wait that ended because cupsd died.
  if (!up || !Listening(socket_)) {
    error_ = "cupsd did not come up on " + socket_ + " (" + (getuid() == 0 ? "" : "not running as root; ") +
             "its output: " + cupsd_->readAll().toStdString() + ")\n" + LogTail();
    return false;
  }
  for (const std::string& q : queues) {
    std::string out;
    // -E enables the queue and lets it accept jobs; each job is written to that queue's PDF in the
    // out folder.
    if (!Run(lpadmin, {"-p", q, "-E", "-v", "file://" + OutputOf(q), "-P", kPdfPrinterPpd}, &out)) {
      error_ = "lpadmin cannot add the queue " + q + ": " + out + "\n" + LogTail();
      return false;
    }
  }
  std::string out;
  // With no queues there is no default to set, and the spooler still counts as ready.
  if (!queues.empty() && !Run(lpadmin, {"-d", queues.front()}, &out)) {
    error_ = "lpadmin cannot make " + queues.front() + " the default printer: " + out;
    return false;
  }
  // The process is switched only after every queue exists, so code under test never sees a
  // half-built spooler.
  UseCupsServer(socket_);
  return true;
}

bool TTestPrintQueues::WaitPrinted(const std::string& queue, int timeoutMs) const {
  const std::string lpstat = FindProgram("lpstat");
  return QTest::qWaitFor(
      [&] {
        std::string jobs;
        // lpstat -o prints one line per pending job, so empty output means the queue is drained; a
        // failed lpstat counts as not yet printed.
        if (!Run(lpstat, {"-o", queue}, &jobs) || !jobs.empty()) return false;
        // An empty or missing PDF means the file device has not written the job yet.
        return QFileInfo(Q(OutputOf(queue))).size() > 0;
      },
      timeoutMs);
}

}  // namespace vexa::testing
