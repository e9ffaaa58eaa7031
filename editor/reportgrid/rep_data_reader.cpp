/*
 * Turns the XML events of a data file into sink calls, tracking the open element path and flags
 * for form, clone set and clone. StartElement records the root tag and the current line and
 * column. Text passes col text to Value, which normalises and reverses it, then stores it as a
 * cell or as a parameter while checking the clone filter. EndElement resets this state and asks
 * the sink to drop a clone that failed the filter.
 */
#include "editor/reportgrid/rep_data_reader.h"

#include "base/numbers.h"
#include "base/utf8.h"
#include "base/xml_writer.h"

namespace vexa {

std::string NormaliseDataText(const std::string& text) {
  std::string s = ReplaceAll(text, "  ", " ");
  s = ReplaceAll(s, "\r\r", "\r");
  s = ReplaceAll(s, "\n\n", "\n");
  return ReplaceAll(s, "\r\n\r\n", "\r\n");
}

void TRepDataReader::StartElement(const std::string& name, const XmlAttributes& attrs) {
  const std::string& id = attrs.Get("id");
  // An empty stack means this is the root; its attributes are kept before the push below, so a
  // root that is itself a form also sees its own id and period.
  if (open_.empty()) {
    rootName_ = name;
    header_ = "<" + name;
    for (const XmlAttribute& a : attrs.items) header_ += " " + a.name + "=\"" + EscapeXml(a.value) + "\"";
    header_ += ">";
    footer_ = "</" + name + ">";
    rootId_ = id;
    rootPeriod_ = attrs.Get("period");
    rootVersion_ = attrs.Get("version");
  }
  open_.push_back(name);

  if (name == "form") {
    inForm_ = true;
    sink_.OpenForm(id);
    // The root's attributes reach the form as table "head", line 0.
    sink_.OpenTable("head");
    const std::string* values[] = {&rootId_, &rootPeriod_, &rootVersion_};
    // The root's values go to Value as cells 0:1 to 0:3; in reverse mode they are reversed here so
    // that Value's own reversal restores them.
    for (int c = 0; c < 3; ++c) {
      line_ = 0;
      column_ = c + 1;
      paramMode_ = false;
      Value(reverse_ ? Utf8Reverse(*values[c]) : *values[c]);
    }
  } else if (name == "cloneset" && inForm_) {
    inCloneset_ = true;
    cloneCounter_ = 0;
    sink_.OpenCloneset(id);
  } else if (name == "clone" && inCloneset_) {
    inClone_ = true;
    filterMet_ = false;
    filterMatches_ = true;
    sink_.OpenClone(++cloneCounter_);
  } else if (name == "table" && inForm_) {
    sink_.OpenTable(id);
  } else if (name == "line") {
    paramMode_ = id == "params";
    line_ = paramMode_ ? 0 : ParseIntDef(id, 0);
    column_ = 0;
  } else if (name == "col") {
    if (paramMode_)
      paramName_ = id;
    else
      column_ = ParseIntDef(id, 0);
  }
}

void TRepDataReader::Text(const std::string& text) {
  // Only text directly inside a col counts; text of other elements is dropped.
  if (!open_.empty() && open_.back() == "col") Value(text);
}

void TRepDataReader::Value(const std::string& text) {
  if (text.empty() || !inForm_) return;
  std::string value = NormaliseDataText(text);
  if (reverse_) value = Utf8Reverse(value);
  if (!paramMode_) {
    sink_.SetCell(line_, column_, value);
    return;
  }
  if (paramName_.empty()) return;
  if (filter_.IsSet() && SameText(filter_.name, paramName_)) {
    filterMet_ = true;
    if (value != filter_.value) filterMatches_ = false;
  }
  sink_.SetParam(paramName_, value);
}

void TRepDataReader::EndElement(const std::string& name) {
  if (!open_.empty()) open_.pop_back();
  if (name == "col") {
    paramName_.clear();
  } else if (name == "line") {
    paramMode_ = false;
  } else if (name == "clone" && inClone_) {
    inClone_ = false;
    // A clone is dropped when the filter is set and its parameter was missing or had another
    // value.
    if (filter_.IsSet() && (!filterMet_ || !filterMatches_)) sink_.DropClone();
  } else if (name == "cloneset" && inCloneset_) {
    inCloneset_ = false;
    sink_.CloseCloneset();
  } else if (name == "form") {
    inForm_ = false;
  }
}

void TRepDataReader::EndDocument() { sink_.Finish(); }

}  // namespace vexa
