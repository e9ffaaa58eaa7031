/*
 * Reads and writes the XML data file of one form. TDataFileHandler receives parser events and
 * tracks the current clone set, clone, table, line and column from the open elements, storing text
 * into the matching cell or clone parameter. It keeps the markup before <form> as XMLHeader and
 * the markup after </form> as XMLFooter. TDataFileWriter walks a form's clone sets, clones,
 * parameters and tables, emits them through TDataXmlWriter into a buffer, and writes the buffer to
 * the stream about every megabyte. TDataForm::LoadForm and SaveForm wrap the two directions.
 */
#include "data/data_file.h"

#include "base/cp1251.h"
#include "base/numbers.h"
#include "base/utf8.h"
#include "base/xml_reader.h"
#include "base/xml_writer.h"
#include "data/data_streams.h"
#include "data/data_xml_writer.h"

namespace vexa {

namespace {

// ---- reading ----

class TDataFileHandler : public IXmlEventHandler {
 public:
  TDataFileHandler(TDataForm& form, bool reverse) : form_(form), reverse_(reverse) {}

  void StartElement(const std::string& name, const XmlAttributes& attrs) override {
    // Each element's "id" is read once; what it names depends on the element.
    const std::string& id = attrs.Get("id");
    if (name == "col") {
      col_ = id;
      // The text id names a clone parameter, and the number names a table column; an id that does
      // not parse gives column 0.
      colNo_ = ParseIntDef(id, 0);
    } else if (name == "line") {
      SelectLine(id);
    } else if (name == "item") {
      // List items take line numbers 1, 2, ... in document order; each <list> resets the counter.
      SelectLine(std::to_string(++item_));
    } else if (name == "summary") {
      SelectLine("0");
    } else if (name == "table") {
      SelectTable(id);
    } else if (name == "list") {
      SelectTable(id);
      item_ = 0;
    } else if (name == "clone") {
      cloneId_ = id;
      Forget();
      // Calling CurrentClone creates the clone and its clone set even if the element holds
      // nothing.
      CurrentClone();
    } else if (name == "cloneset") {
      cloneset_ = id;
      Forget();
      form_.ClonesetByName(cloneset_, true);
    } else if (name == "form") {
      // The header stops at <form>, and the form's own tag is not added because headerOn_ is
      // already false at the append below.
      headerOn_ = false;
      form_.Id = id;
      form_.XMLHeader = header_;
      header_.clear();
    } else if (name == "part") {
      form_.Id = id;
    }
    if (headerOn_) AppendTag(header_, name, attrs);
    if (footerOn_) AppendTag(footer_, name, attrs);
  }

  void Text(const std::string& text) override {
    if (headerOn_) AppendEscaped(header_, text);
    if (footerOn_) AppendEscaped(footer_, text);
    // Text outside a line and column only feeds the header or footer.
    if (line_.empty() || col_.empty()) return;
    // The line id "params" holds clone parameters, with the column id as the parameter name.
    if (line_ == "params") {
      if (TDataClone* c = CurrentClone()) {
        c->Touch();
        c->Params().Set(col_, reverse_ ? Utf8Reverse(text) : std::string(text));
      }
      return;
    }
    if (table_.empty()) return;
    int line = lineNo_;
    // Numbers no table can hold are skipped like other unusable input.
    if (line < 0 || colNo_ < 0 || line > kMaxDataLine || colNo_ > kMaxDataColumn) return;
    // The table pointer is cached until the table, clone or clone set changes; an unreachable
    // clone number leaves it null, and the text is dropped.
    if (!tablePtr_) {
      TDataClone* c = CurrentClone();
      if (!c) return;
      clonePtr_ = c;
      tablePtr_ = c->TableByName(table_, true);
    }
    clonePtr_->Touch();
    if (reverse_) {
      tablePtr_->SetValue(line, colNo_, Utf8Reverse(text));
    } else {
      tablePtr_->SetValue(line, colNo_, text);
    }
  }

  void EndElement(const std::string& name) override {
    if (name == "form") {
      // The </form> tag itself is left out of the footer; every end tag after it is appended.
      footerOn_ = true;
    } else if (footerOn_) {
      footer_ += "</" + name + ">";
    }
    if (name == "col") {
      col_.clear();
    } else if (name == "line" || name == "item" || name == "summary") {
      line_.clear();
    } else if (name == "table" || name == "list") {
      SelectTable({});
    } else if (name == "clone") {
      cloneId_.clear();
      Forget();
    } else if (name == "cloneset") {
      cloneset_.clear();
      Forget();
    }
    if (headerOn_) header_ += "</" + name + ">";
  }

  // The footer is handed over only when the document ends.
  void EndDocument() override { form_.XMLFooter = footer_; }

 private:
  static void AppendEscaped(std::string& out, std::string_view text) { out += EscapeXml(text); }
  static void AppendTag(std::string& out, const std::string& name, const XmlAttributes& attrs) {
    out += '<';
    out += name;
    for (const auto& a : attrs.items) {
      out += ' ';
      out += a.name;
      out += "=\"";
      out += EscapeXml(a.value);
      out += '"';
    }
    out += '>';
  }

  void SelectLine(const std::string& id) {
    line_ = id;
    lineNo_ = ParseIntDef(id, 0);
  }
  void SelectTable(const std::string& id) {
    table_ = id;
    tablePtr_ = nullptr;
  }
  void Forget() {
    clonePtr_ = nullptr;
    tablePtr_ = nullptr;
  }
  // The clone of the current coordinates, created with its clone set; nullptr
  // for a clone number beyond what a store can hold.
  TDataClone* CurrentClone() {
    // A missing or unparsable clone id means clone 1.
    int no = ParseIntDef(cloneId_, 1);
    // Returning nullptr avoids the EDataError that CloneByNo raises past kMaxCloneNo.
    if (no > kMaxCloneNo) return nullptr;
    return form_.ClonesetByName(cloneset_, true)->CloneByNo(no, true);
  }

  TDataForm& form_;
  bool reverse_;
  std::string cloneset_, cloneId_, table_, line_, col_;
  int colNo_ = 0;
  int lineNo_ = 0;
  int item_ = 0;
  std::string header_, footer_;
  bool headerOn_ = true;
  bool footerOn_ = false;
  TDataClone* clonePtr_ = nullptr;
  TDataTable* tablePtr_ = nullptr;
};

// ---- writing ----

// The store's walk over its form; the elements come from the shared data-file
// writer. Output goes out in chunks of about a megabyte.
class TDataFileWriter {
 public:
  TDataFileWriter(TStream& out, bool reverse) : out_(out), xml_(buf_, kStoreDataLayout, reverse) {
    // Flushes happen only after the buffer crosses kChunk, so the extra room absorbs the last
    // piece appended.
    buf_.reserve(kChunk + 4096);
  }

  void Raw(std::string_view s) {
    buf_ += s;
    MaybeFlush();
  }
  // Text that is already XML (header and footer): only encoded.
  void Encoded(std::string_view s) {
    // Unmappable characters are written as character references.
    buf_ += Utf8ToCp1251(s, UnmappablePolicy::CharacterReference);
    MaybeFlush();
  }

  void Form(const TDataForm& form, const std::string& formId) {
    xml_.OpenForm(formId);
    const auto& sets = form.Clonesets();
    for (int s = 0; s < sets.Count(); ++s) {
      const TDataCloneset* cs = sets.At(s);
      if (!cs->HasData()) continue;
      const std::string& name = sets.Name(s);
      // Clones nothing has reached hold no data: only the others are visited.
      if (name.empty()) {
        for (int no = cs->NextClone(0); no != 0; no = cs->NextClone(no)) CloneBody(*cs->CloneAt(no));
        continue;
      }
      xml_.OpenCloneset(name);
      int k = 0;
      for (int no = cs->NextClone(0); no != 0; no = cs->NextClone(no)) {
        const TDataClone* c = cs->CloneAt(no);
        if (!c->HasData()) continue;
        // Clones are renumbered over those written: with data in clones 1 and 3 only, they come
        // out as 1 and 2.
        xml_.OpenClone(++k);
        CloneBody(*c);
        xml_.CloseClone();
        MaybeFlush();
      }
      xml_.CloseCloneset();
    }
    xml_.CloseForm();
    MaybeFlush();
  }

  void Flush() {
    if (!buf_.empty()) out_.Write(buf_.data(), buf_.size());
    buf_.clear();
  }

 private:
  static constexpr size_t kChunk = 1 << 20;

  void MaybeFlush() {
    if (buf_.size() >= kChunk) Flush();
  }

  void CloneBody(const TDataClone& clone) {
    const TParamList& params = clone.Params();
    if (!params.Empty()) {
      xml_.OpenParams();
      for (int i = 0; i < params.Count(); ++i) xml_.Param(params.Name(i), params.ValueAt(i));
      xml_.CloseParams();
      MaybeFlush();
    }
    const auto& tables = clone.Tables();
    for (int t = 0; t < tables.Count(); ++t) {
      const TDataTable* table = tables.At(t);
      if (!table->HasData()) continue;
      xml_.OpenTable(tables.Name(t));
      Lines(*table);
      xml_.CloseTable();
      MaybeFlush();
    }
  }

  // Visits the lines and cells that hold values: a table with line 4,000,000
  // or column 65535 costs what it holds, not what its numbers span. Blank
  // values are left out.
  void Lines(const TDataTable& table) {
    for (int l = table.NextLine(-1); l >= 0; l = table.NextLine(l)) {
      for (const TCell& cell : table.Cells(l)) {
        // Cells with a column below 1 and values of only whitespace are skipped.
        if (cell.col < 1 || TrimView(cell.value).empty()) continue;
        xml_.Cell(l, cell.col, cell.value);
      }
      xml_.EndLine();
      MaybeFlush();
    }
  }

  TStream& out_;
  std::string buf_;
  TDataXmlWriter xml_;
};

}  // namespace

void ReadDataFile(TStream& input, TDataForm& form, bool reverse) {
  TDataFileHandler handler(form, reverse);
  // Errors are silent: a malformed file leaves whatever was read before the error.
  ReadXml(input, handler, XmlErrors::Silent);
}

void WriteDataFile(TStream& output, const TDataForm& form, const std::string& formId, const std::string& header,
                   const std::string& footer, bool reverse) {
  TDataFileWriter w(output, reverse);
  // A given header replaces both the declaration and the stored header; otherwise the declaration
  // is written followed by the form's own header.
  if (!header.empty()) {
    w.Encoded(header);
  } else {
    w.Raw("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n");
    w.Encoded(form.XMLHeader);
  }
  w.Form(form, formId.empty() ? form.Id : formId);
  w.Encoded(footer.empty() ? form.XMLFooter : footer);
  // The final flush writes the rest that stayed below kChunk.
  w.Flush();
}

void TDataForm::LoadForm(const std::string& path, bool reverse) {
  // Clear makes the load replace the contents; Id and the header are overwritten only when the
  // file is read.
  Clear();
  std::unique_ptr<TStream> input = OpenDataReadStream(path);
  if (input) {
    ReadDataFile(*input, *this, reverse);
  } else {
    XMLFooter.clear();  // the reader's end of a document that could not be read
  }
  // FileName is set even when the file could not be opened.
  FileName = path;
}

// The whole file is made before the target is opened: a failure while making
// it must never leave a half-written file in place of the old one.
void TDataForm::SaveForm(const std::string& path, const std::string& formId, const std::string& xmlHeader,
                         const std::string& xmlFooter, bool reverse) {
  TStringStream text;
  WriteDataFile(text, *this, formId, xmlHeader, xmlFooter, reverse);
  // WriteDataText receives the complete text at once.
  WriteDataText(path, text.Data());
  FileName = path;
}

}  // namespace vexa
