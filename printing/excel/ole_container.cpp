// The .xls file: the BIFF8 stream as "Workbook" in an OLE compound file,
// written through libgsf into the safe target's temporary file.

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "printing/excel/biff8_writer.h"
#include "printing/excel/excel_output.h"

namespace vexa {
namespace {

// Lets unique_ptr own a GObject reference, dropping it with g_object_unref and skipping null.
struct TGObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using TGObject = std::unique_ptr<T, TGObjectUnref>;

struct TFileClose {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

// Uses the output's own GError message when it has one, else the fallback.
std::string GsfMessage(GsfOutput* output, const char* fallback) {
  const GError* err = output ? gsf_output_error(output) : nullptr;
  return err && err->message ? err->message : fallback;
}

// Closes an output once; a failure becomes the export's error.
void CloseOutput(GsfOutput* output, const TExcelTarget& target) {
  // Outputs already closed are skipped, so none is closed twice.
  if (!gsf_output_is_closed(output) && !gsf_output_close(output)) {
    throw EExcelError(target.WriteError(GsfMessage(output, "ошибка записи")));
  }
}

}  // namespace

void WriteXlsWorkbook(const TExcelBook& book, const std::string& path) {
  CheckXlsLimits(book);
  // gsf_init runs once per process, even when exports start concurrently.
  static std::once_flag gsfReady;
  std::call_once(gsfReady, [] { gsf_init(); });

  TExcelTarget target(path);
  std::unique_ptr<FILE, TFileClose> file(std::fopen(target.TempPath().c_str(), "wb"));
  if (!file) throw EExcelError(target.WriteError("не удалось открыть временный файл"));
  {
    // TRUE keeps the FILE open when the sink closes, so only the code below closes it.
    TGObject<GsfOutput> sink(gsf_output_stdio_new_FILE(target.TempPath().c_str(), file.get(), TRUE));
    if (!sink) throw EExcelError(target.WriteError("не удалось открыть временный файл"));
    TGObject<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
    TGObject<GsfOutput> stream(gsf_outfile_new_child(ole.get(), "Workbook", FALSE));
    if (!ole || !stream) throw EExcelError(target.WriteError("не удалось создать составной документ"));
    WriteXlsWorkbookStream(book, [&](const uint8_t* data, size_t size) {
      if (!gsf_output_write(stream.get(), size, data)) {
        throw EExcelError(target.WriteError(GsfMessage(stream.get(), "ошибка записи")));
      }
    });
    // Outputs close innermost first: the stream, then the compound file, which writes its
    // structure into the sink, then the sink.
    CloseOutput(stream.get(), target);
    CloseOutput(GSF_OUTPUT(ole.get()), target);
    CloseOutput(sink.get(), target);
  }
  // By now the inner scope has released the GObjects. release() hands the FILE to fclose, so the
  // deleter does not close it again.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) throw EExcelError(target.WriteError("ошибка записи"));
  if (std::fclose(file.release()) != 0) throw EExcelError(target.WriteError("ошибка записи"));
  // Commit runs only after every write and close succeeded. A throw before it leaves the target as
  // it was, and the destructor removes the temporary file.
  target.Commit();
}

}  // namespace vexa
