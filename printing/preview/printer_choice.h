#pragma once
// The printer the preview prints on, held as a value: which printer of the
// machine (or a PDF file), and what the printer dialog set that is worth
// keeping between prints. Every print makes a fresh QPrinter from it. A
// QPrinter is never reused after a print: one whose painter failed to begin
// (no printer, a queue that refused the job) stays "active" and refuses
// every later change, so a failed print would spoil all the next ones.
//
// The user's choice of printer is kept in the settings store under
// "Software\Tarmilon\VexaBrowser\Printing", value "Printer" (written to the
// user's scope, read preferring the user's: an administrator may preset a
// printer in the machine's). A PDF file chosen in the printer dialog is
// kept for this preview only.
//
// Threads: the user-interface thread.

#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vexa {

struct TPrinterChoice {
  QString printerName;  // empty: the system's default printer
  QString outputFile;   // not empty: into this PDF file, no printer
  int copies = 1;
  bool collate = true;
  // Set by the printer dialog; without them the queue's own defaults hold.
  std::optional<QPrinter::DuplexMode> duplex;
  std::optional<QPrinter::ColorMode> color;
  QPageSize pageSize;  // invalid: the printer's own paper

  bool ToFile() const { return !outputFile.isEmpty(); }
};

// A new printer set up as `choice` says, at high resolution.
std::unique_ptr<QPrinter> MakePrinter(const TPrinterChoice& choice);
// What a printer (after the printer dialog) is set to.
TPrinterChoice ChoiceOfPrinter(const QPrinter& printer);

// The machine's printers (the print system's queues), and its default one
// (empty when there is none).
QStringList MachinePrinters();
QString DefaultPrinterName();

// The printer kept in the settings when the machine still has it, else the
// default printer; empty when the machine has none.
TPrinterChoice SavedPrinterChoice();
// Keeps the choice's printer for the next previews and runs. A PDF file is
// not kept: the next run asks for its own.
void SavePrinterChoice(const TPrinterChoice& choice);

// The printer as the preview names it: the queue's name, "Файл PDF NAME",
// or "нет принтера".
QString PrinterCaption(const TPrinterChoice& choice);

}  // namespace vexa
