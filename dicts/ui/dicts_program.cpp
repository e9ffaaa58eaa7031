/*
 * Connects the dictionaries module to the program: HTML dictionaries get browser windows through
 * the page opener, and, when the report window is built in, its dictionary maker builds each
 * source through MakeDictionary. InstallDictionaries first makes the code editor dialog.
 */
#include "dicts/ui/dicts_program.h"

#include "dicts/VexaCoder.h"
#include "dicts/extHTMLDict.h"
#include "dicts/plainDict.h"
#include "dicts/ui/coder_form.h"
#include "shell/BrowUnit.h"
#ifdef VEXA_HAVE_REPORT_WINDOW
#include "editor/window/report_form.h"
#endif

namespace vexa {

void InstallDictionaryPages() {
  SetDictPageOpener([](const std::string& address, const std::string& request, bool edit) {
    // Edit requests show the window and remember its placement; verify requests only wait for it
    // to close, so that window stays hidden.
    const int flags = edit ? (bwWaitClose | bwShow | bwRememberPlacement) : bwWaitClose;
    return OpenBrowserWindow(QString::fromStdString(address), request, flags, nullptr);
  });
}

std::unique_ptr<IDictionary> MakeDictionary(const std::string& kind, const std::string& place, const std::string& file,
                                            const std::string& address, bool verify) {
  if (kind == "html") {
    auto d = std::make_unique<TExtHTMLDict>();
    d->URI = address;
    return d;
  }
  // Any kind other than "html" and "plain" yields a coder, so an unknown kind reads its file as a
  // coder. Only coders take `verify`.
  std::unique_ptr<TFileDictionary> d;
  if (kind == "plain") {
    d = std::make_unique<TPlainDict>();
  } else {
    auto coder = std::make_unique<TVexaCoder>();
    coder->Verify = verify;
    d = std::move(coder);
  }
  d->SetFilePlace(place);
  d->SetFileName(file);
  return d;
}

void InstallDictionaries() {
  CreateCodeEditorDialog();
  InstallDictionaryPages();
#ifdef VEXA_HAVE_REPORT_WINDOW
  TReportForm::DictionaryMaker = [](const TDictionarySource& s, const std::string&, const std::string& place) {
    const char* kind = s.kind == TDictionarySource::Html ? "html" : s.kind == TDictionarySource::Plain ? "plain" : "coder";
    return MakeDictionary(kind, place, s.file, s.address, s.verify);
  };
#endif
}

}  // namespace vexa
