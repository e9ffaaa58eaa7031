/*
 * Turns a TPrinterChoice value into a fresh QPrinter and reads one back after the printer dialog,
 * lists the machine's queues, and keeps the chosen queue's name in the user's settings.
 */
#include "printing/preview/printer_choice.h"

#include <QFileInfo>
#include <QPrinterInfo>
#include <algorithm>

#include "base/settings.h"

namespace vexa {
namespace {

std::string PrintingKey() { return std::string(kBrowserSettingsKey) + "Printing"; }

}  // namespace

std::unique_ptr<QPrinter> MakePrinter(const TPrinterChoice& choice) {
  std::unique_ptr<QPrinter> printer;
  // A PDF target skips the queue lookup, so a choice's duplex setting never reaches it.
  if (choice.ToFile()) {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(choice.outputFile);
  } else {
    // A printer made for the named queue takes that queue's own defaults
    // (paper, duplex) before the choice's settings go over them.
    const QPrinterInfo info =
        choice.printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(choice.printerName);
    printer = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                            : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // When the queue is unknown, the name is still set, so the print goes to that name rather than
    // silently to another printer.
    if (info.isNull() && !choice.printerName.isEmpty()) printer->setPrinterName(choice.printerName);
    if (choice.duplex) printer->setDuplex(*choice.duplex);
  }
  printer->setCopyCount(choice.copies);
  printer->setCollateCopies(choice.collate);
  if (choice.color) printer->setColorMode(*choice.color);
  // An invalid page size leaves the paper the queue's defaults gave.
  if (choice.pageSize.isValid()) printer->setPageSize(choice.pageSize);
  return printer;
}

TPrinterChoice ChoiceOfPrinter(const QPrinter& printer) {
  TPrinterChoice c;
  if (printer.outputFormat() == QPrinter::PdfFormat) c.outputFile = printer.outputFileName();
  else c.printerName = printer.printerName();
  // Copies below 1 are raised to 1.
  c.copies = std::max(1, printer.copyCount());
  c.collate = printer.collateCopies();
  c.duplex = printer.duplex();
  c.color = printer.colorMode();
  c.pageSize = printer.pageLayout().pageSize();
  return c;
}

QStringList MachinePrinters() { return QPrinterInfo::availablePrinterNames(); }

QString DefaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

TPrinterChoice SavedPrinterChoice() {
  TPrinterChoice c;
  const QString saved = QString::fromStdString(TSettingsStore::Default().GetValue(PrintingKey(), "Printer"));
  const QStringList printers = MachinePrinters();
  // A saved name is used only while the machine still lists it: a saved "Office" gone from the
  // list falls back to the default printer.
  if (!saved.isEmpty() && printers.contains(saved)) c.printerName = saved;
  else c.printerName = DefaultPrinterName();
  // A machine without a default but with printers prints on the first.
  if (c.printerName.isEmpty() && !printers.isEmpty()) c.printerName = printers.front();
  return c;
}

void SavePrinterChoice(const TPrinterChoice& choice) {
  // Empty names and PDF files are never written, so a saved choice always names a queue.
  if (choice.ToFile() || choice.printerName.isEmpty()) return;
  // A failed write loses only the choice; the print goes on.
  TSettingsStore::Default().Write(SettingsScope::User, PrintingKey(), "Printer", choice.printerName.toStdString());
}

QString PrinterCaption(const TPrinterChoice& choice) {
  if (choice.ToFile()) return QStringLiteral("Файл PDF ") + QFileInfo(choice.outputFile).fileName();
  if (choice.printerName.isEmpty()) return QStringLiteral("нет принтера");
  return choice.printerName;
}

}  // namespace vexa
