/*
 * Keeps a file dictionary's name and place and reloads whenever either changes. It opens the file
 * by address when no place is set and through the file places when one is, and builds a matching
 * title.
 */
#include "dicts/dict_component.h"

#include "services/address.h"
#include "services/place_file.h"

namespace vexa {

void TFileDictionary::SetFileName(const std::string& name) {
  fileName_ = name;
  Reload();
}

void TFileDictionary::SetFilePlace(const std::string& place) {
  filePlace_ = place;
  Reload();
}

TStreamPtr TFileDictionary::OpenFile() const {
  if (fileName_.empty()) return nullptr;
  return filePlace_.empty() ? OpenReadStream(fileName_) : OpenPlaceFile(filePlace_, fileName_);
}

std::string TFileDictionary::FileTitle() const {
  return filePlace_.empty() ? fileName_ : filePlace_ + "/" + fileName_;
}

}  // namespace vexa
