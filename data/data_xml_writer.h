#pragma once
// The element skeleton of a data file, written in file order: form, clone
// set, clone, the clone's parameter line, table, line, col. The data store
// and the report grid both write data files through it; each decides which
// elements to write and in what order, this writer decides how they look.
//
// Output is Windows-1251 with character references for what the code page
// cannot hold, appended to a caller's string (the caller flushes it when it
// likes). A carriage return inside a value is written as "&#13;": the XML
// reader turns a raw CR LF into LF and a lone CR into LF, so only the
// reference brings it back.

#include <string>
#include <string_view>

namespace vexa {

// Appends text escaped for XML (& first, then " ' < >) and encoded in
// Windows-1251 with character references for what it cannot hold.
void AppendXmlCp1251(std::string& out, std::string_view text);
// The same for the content of a col element: a CR also becomes "&#13;".
void AppendXmlValueCp1251(std::string& out, std::string_view text);
// A col element's content escaped as above but left in UTF-8 (for text that
// is encoded later with the rest of its document).
std::string EscapeXmlValue(std::string_view text);

struct TDataXmlLayout {
  std::string_view lineBreak;   // ends every element line
  bool paramsOpenOnOwnLine;     // "<line id="params">" followed by a line break
};

// The store's layout: CR LF, parameters on one line.
inline constexpr TDataXmlLayout kStoreDataLayout{"\r\n", false};
// The report grid's layout: LF CR, the parameter line opened on its own line.
inline constexpr TDataXmlLayout kReportDataLayout{"\n\r", true};

class TDataXmlWriter {
 public:
  // `reverse`: values (not names) are written reversed.
  TDataXmlWriter(std::string& out, const TDataXmlLayout& layout, bool reverse)
      : out_(out), layout_(layout), reverse_(reverse) {}

  void OpenForm(std::string_view id) { OpenNamed("<form id=\"", id); }
  void CloseForm() { CloseElement("</form>"); }
  void OpenCloneset(std::string_view name) { OpenNamed("<cloneset id=\"", name); }
  void CloseCloneset() { CloseElement("</cloneset>"); }
  void OpenClone(int number);
  void CloseClone() { CloseElement("</clone>"); }

  void OpenParams();
  void Param(std::string_view name, std::string_view value);
  void CloseParams() { CloseElement("</line>"); }

  void OpenTable(std::string_view name) { OpenNamed("<table id=\"", name); }
  // Closes the open line first.
  void CloseTable();
  // A value of a table: opens line `line` unless it is the open one (closing
  // that one first). Callers give a line's cells together, in column order.
  void Cell(int line, int column, std::string_view value);
  // Closes the open line, if any; a table without cells stays empty.
  void EndLine();

 private:
  void OpenNamed(std::string_view start, std::string_view name);
  void CloseElement(std::string_view end);
  void Value(std::string_view value);

  std::string& out_;
  TDataXmlLayout layout_;
  bool reverse_;
  int openLine_ = -1;
  bool lineOpen_ = false;
};

}  // namespace vexa
