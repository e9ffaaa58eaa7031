#pragma once
// The XML data file of the store: one reader and one writer (its elements
// come from data/data_xml_writer.h, which the report grid shares). Files are
// declared "windows-1251"; characters the code page cannot hold are written
// as numeric character references so nothing is lost.

#include <string>

#include "base/stream.h"
#include "data/RepDatas_classic.h"

namespace vexa {

// Fills the (cleared) form from the stream. A parse error ends reading
// silently; what came before it stays.
void ReadDataFile(TStream& input, TDataForm& form, bool reverse);

// Writes the form: `header` (or the declaration and the form's XMLHeader),
// the form element with `formId` (or the form's Id), then `footer` (or the
// form's XMLFooter). Lines end with CR LF.
void WriteDataFile(TStream& output, const TDataForm& form, const std::string& formId, const std::string& header,
                   const std::string& footer, bool reverse);

}  // namespace vexa
