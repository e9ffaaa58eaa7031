#pragma once
// A print spooler of the test's own: a private cupsd (configuration, spool,
// logs and socket in a fresh folder under the temporary folder) with PDF
// queues, so that a test prints through the system's spooler exactly as a
// user does, without a system print service and without touching one.
//
// Each queue is a "Generic PDF Printer" (cups-filters) whose device is a
// file: a job goes through the scheduler and the queue's filters and lands
// as a PDF in OutputOf(queue), where pdftotext reads it. The PDF printer of
// printer-driver-cups-pdf is not used: it turns the job into PostScript and
// back, which loses the text layer of the program's fonts (pdftotext reads
// symbols), and it reads its configuration from /etc/cups only.
//
// While the spooler runs, the process's print system (CUPS_SERVER, and the
// print library's cached server) points at it; afterwards at nothing.
// Nothing is skipped: a spooler that cannot start makes Ready() false with
// a message that says why (a missing program names the package that
// scripts/setup installs).

#include <memory>
#include <string>
#include <vector>

class QProcess;

namespace vexa::testing {

// Points the process's print system at the spooler listening on `socket`
// (which need not exist: then the machine has no printer).
void UseCupsServer(const std::string& socket);

class TTestPrintQueues {
 public:
  // Starts the spooler with `queues` (the first is the default printer).
  explicit TTestPrintQueues(const std::vector<std::string>& queues);
  ~TTestPrintQueues();
  TTestPrintQueues(const TTestPrintQueues&) = delete;
  TTestPrintQueues& operator=(const TTestPrintQueues&) = delete;

  bool Ready() const { return error_.empty(); }
  // Why the spooler is not ready (with the end of its error log).
  const std::string& Error() const { return error_; }
  // The PDF a queue writes each job to.
  std::string OutputOf(const std::string& queue) const;
  // Waits until `queue` has no job left and its PDF exists; false after
  // `timeoutMs`.
  bool WaitPrinted(const std::string& queue, int timeoutMs = 20000) const;

 private:
  bool Start(const std::vector<std::string>& queues);
  bool Run(const std::string& program, const std::vector<std::string>& args, std::string* output = nullptr) const;
  std::string LogTail() const;

  std::string folder_, socket_, error_;
  std::unique_ptr<QProcess> cupsd_;
};

}  // namespace vexa::testing
