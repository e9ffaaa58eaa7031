/*
 * Builds one dictionary per source kind: an HTML dictionary gets its address and page windows,
 * while plain lists and coders are file dictionaries that are given a place and then a file name.
 */
#include "dicts/dictionary_kinds.h"

#include "dicts/VexaCoder.h"
#include "dicts/extHTMLDict.h"
#include "dicts/plainDict.h"

namespace vexa {

std::unique_ptr<IDictionary> MakeDictionary(const TDictionarySource& source, const std::string& place,
                                            IPageWindows* pages) {
  if (source.kind == TDictionarySource::Html) {
    auto d = std::make_unique<TExtHTMLDict>();
    d->URI = source.address;
    d->SetPages(pages);
    return d;
  }
  std::unique_ptr<TFileDictionary> d;
  if (source.kind == TDictionarySource::Plain) {
    d = std::make_unique<TPlainDict>();
  } else {
    auto coder = std::make_unique<TVexaCoder>();
    coder->Verify = source.verify;
    d = std::move(coder);
  }
  // The place goes first because setting the file name is what reads the file, so the place must
  // already be known.
  d->SetFilePlace(place);
  d->SetFileName(source.file);
  return d;
}

}  // namespace vexa
