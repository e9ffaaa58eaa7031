/*
 * Merges the values the report grid hands over with the tables of an existing data file into one
 * map ordered by form, clone set, clone number and table, then writes that map out as the data
 * file. Grid groups are added first through GridGroup, AddCell and AddParam, which mark them
 * fromGrid. KeepExisting then parses the old file with TExistingReader, which captures each
 * table's raw XML and hands it to Offer. Offer checks the grid groups already present and the
 * placed_ map to decide whether a kept table is dropped and at which clone number it lands. Write
 * walks the map once in key order, opening and closing form, clone set and clone elements as the
 * key parts change.
 */
#include "editor/reportgrid/rep_data_writer.h"

#include "base/utf8.h"
#include "base/xml_reader.h"
#include "base/xml_writer.h"
#include "data/data_xml_writer.h"

namespace vexa {

// Table is compared last, so for one form, clone set and clone number a key with an empty table
// sorts before that clone's tables; CloneNumberUsed and CloneParams rely on this when they call
// lower_bound with table "".
bool TRepGroupKeyLess::operator()(const TRepGroupKey& a, const TRepGroupKey& b) const {
  if (int c = CompareText(a.form, b.form)) return c < 0;
  if (int c = CompareText(a.cloneset, b.cloneset)) return c < 0;
  if (a.cloneNo != b.cloneNo) return a.cloneNo < b.cloneNo;
  return CompareText(a.table, b.table) < 0;
}

// The name matches without regard to case and the value only exactly: a filter on "Code" with
// value "A1" matches ("CODE", "A1") but not ("Code", "a1").
bool TRepGroup::HasParam(const TCloneFilter& filter) const {
  for (const auto& [name, value] : params)
    if (SameText(name, filter.name) && value == filter.value) return true;
  return false;
}

TRepGroup& TRepDataWriter::GridGroup(const TRepGroupKey& key) {
  // operator[] creates the group on first use, so merely asking for a group makes it a grid group;
  // Write erases it again if it ends up with neither cells nor parameters.
  TRepGroup& g = groups_[key];
  g.fromGrid = true;
  return g;
}

void TRepDataWriter::AddCell(const TRepGroupKey& key, int line, int column, const std::string& value) {
  // A second value for the same (line, column) replaces the first.
  GridGroup(key).cells[{line, column}] = value;
}

void TRepDataWriter::AddParam(const TRepGroupKey& key, const std::string& name, const std::string& value) {
  TRepGroup& g = GridGroup(key);
  // The first value given for a name stays; a later one with the same name in any letter case is
  // ignored.
  for (const auto& p : g.params)
    if (SameText(p.first, name)) return;
  g.params.emplace_back(name, value);
}

bool TRepDataWriter::CloneNumberUsed(const std::string& form, const std::string& cloneset, int n) const {
  // lower_bound with an empty table lands on the clone's first group if there is one, otherwise on
  // whatever follows, so all three parts are checked: with groups only at clones 1 and 3, n = 2
  // lands on a clone-3 key and yields false.
  auto it = groups_.lower_bound({form, cloneset, n, ""});
  return it != groups_.end() && SameText(it->first.form, form) && SameText(it->first.cloneset, cloneset) &&
         it->first.cloneNo == n;
}

bool TRepDataWriter::GridHasFilterClone(const std::string& form, const std::string& cloneset,
                                        const TCloneFilter& filter) const {
  // Only grid groups count, and every group of the map is visited because the match is on a
  // group's parameters, not on its key.
  for (const auto& [key, group] : groups_)
    if (group.fromGrid && SameText(key.form, form) && SameText(key.cloneset, cloneset) &&
        group.HasParam(filter))
      return true;
  return false;
}

void TRepDataWriter::Offer(const std::string& form, const std::string& cloneset, int fileClone,
                           const std::string& table,
                           const std::vector<std::pair<std::string, std::string>>& params,
                           std::string captured, const TCloneFilter& filter) {
  TRepGroup offer;
  offer.params = params;
  offer.captured = std::move(captured);
  int n;
  // With a filter, a file clone that has parameters is placed as one unit: placed_ remembers the
  // number chosen for its first table, and every later table of the same file clone follows it.
  if (filter.IsSet() && !params.empty()) {
    // The table part is left empty so the key names the file clone rather than one of its tables.
    TRepGroupKey clone{form, cloneset, fileClone, ""};
    auto done = placed_.find(clone);
    if (done == placed_.end()) {
      n = 0;
      // The clone is dropped (n stays 0) only when its own parameters and those of some grid clone
      // of the set both match the filter; otherwise it takes the lowest unused number, e.g. 3 when
      // the grid has clones 1 and 2.
      if (!(offer.HasParam(filter) && GridHasFilterClone(form, cloneset, filter)))
        for (n = 1; CloneNumberUsed(form, cloneset, n);) ++n;
      // Once this clone's first table is added below, that number counts as used, so the next file
      // clone moves one number further.
      done = placed_.emplace(clone, n).first;
    }
    n = done->second;
    // A dropped clone adds nothing, and a table name already present at that number is not
    // replaced.
    if (n == 0 || groups_.count({form, cloneset, n, table})) return;
  } else {
    // Without a filter, the unnamed clone set starts at 0 and a named one at 1. The table climbs
    // past numbers where kept tables of its name already sit: table X in the file's clones 1 and 2
    // ends up at 1 and 2. Meeting a grid group of that name on the way drops the table.
    for (n = cloneset.empty() ? 0 : 1;; ++n) {
      auto it = groups_.find({form, cloneset, n, table});
      if (it == groups_.end()) break;
      if (it->second.fromGrid) return;  // the grid's data win
    }
  }
  // Both branches above reach this point only with a free key, so emplace always adds the group.
  groups_.emplace(TRepGroupKey{form, cloneset, n, table}, std::move(offer));
}

namespace {

// Reads the existing file and offers each of its tables to the writer.
class TExistingReader : public IXmlEventHandler {
 public:
  // Holds references to the writer and the filter, so it must not outlive either; KeepExisting
  // keeps it local.
  TExistingReader(TRepDataWriter& writer, const TCloneFilter& filter, bool reverse)
      : writer_(writer), filter_(filter), reverse_(reverse) {}

  void StartElement(const std::string& name, const XmlAttributes& attrs) override {
    const std::string& id = attrs.Get("id");
    // Everything from a table's start tag to its end tag is copied into captured_, nested elements
    // included; depthInTable_ tracks the nesting so the table ends only at its own end tag.
    if (depthInTable_ > 0 || name == "table") {
      if (name == "table") {
        captured_.clear();
        table_ = id;
      }
      captured_ += "<" + name;
      // Attribute values are escaped again so the captured text is valid XML when written back.
      for (const XmlAttribute& a : attrs.items) captured_ += " " + a.name + "=\"" + EscapeXml(a.value) + "\"";
      captured_ += ">";
      ++depthInTable_;
      // Line breaks follow the report layout: one after the table's start tag here, and after each
      // line and the table's end tag in EndElement.
      if (name == "table") captured_ += kDataLineBreak;
    }
    if (name == "form") {
      form_ = id;
    } else if (name == "cloneset") {
      cloneset_ = id;
      // Clones are counted per clone set, so the first clone of each set gets 1.
      fileClone_ = 0;
    } else if (name == "clone") {
      params_.clear();
      cloneHasTable_ = false;
      ++fileClone_;
    } else if (name == "line") {
      // Only cols inside a line with id "params" name parameters; other lines are ordinary table
      // lines.
      paramMode_ = id == "params";
    } else if (name == "col") {
      paramName_ = paramMode_ ? id : std::string();
    }
  }

  void Text(const std::string& text) override {
    // The kept table is written back as it was read, CRs in values included.
    if (depthInTable_ > 0) captured_ += EscapeXmlValue(text);
    // Clearing the name after use lets a col yield at most one parameter; a col with no text
    // yields none.
    if (!paramName_.empty() && !text.empty()) {
      // Where the file stores values reversed, parameters are turned back to reading order so they
      // compare with the filter and the grid as plain text; the captured table keeps the stored
      // form.
      params_.emplace_back(paramName_, reverse_ ? Utf8Reverse(text) : text);
      paramName_.clear();
    }
  }

  void EndElement(const std::string& name) override {
    if (depthInTable_ > 0) {
      captured_ += "</" + name + ">";
      if (name == "line" || name == "table") captured_ += kDataLineBreak;
      // The table is offered when its outermost element ends, with the parameters collected so
      // far, so a clone's params line must come before its tables for them to travel together. The
      // clone number is 0 outside a named clone set.
      if (--depthInTable_ == 0) {
        cloneHasTable_ = true;
        writer_.Offer(form_, cloneset_, cloneset_.empty() ? 0 : fileClone_, table_, params_, std::move(captured_), filter_);
        captured_.clear();
      }
    }
    if (name == "clone") {
      // A clone with parameters but no table is still offered, named after its clone set and with
      // nothing captured, so its parameters survive without adding a table.
      if (!params_.empty() && !cloneHasTable_) writer_.Offer(form_, cloneset_, fileClone_, cloneset_, params_, "", filter_);
      params_.clear();
    } else if (name == "cloneset") {
      // Resetting here makes tables after the clone set fall into the unnamed one.
      cloneset_.clear();
      params_.clear();
      fileClone_ = 0;
    } else if (name == "line") {
      paramMode_ = false;
    } else if (name == "col") {
      paramName_.clear();
    }
  }

 private:
  TRepDataWriter& writer_;
  const TCloneFilter& filter_;
  bool reverse_;
  std::string form_, cloneset_, table_, captured_, paramName_;
  std::vector<std::pair<std::string, std::string>> params_;
  int depthInTable_ = 0, fileClone_ = 0;
  bool paramMode_ = false, cloneHasTable_ = false;
};

}  // namespace

void TRepDataWriter::KeepExisting(TStream& existing, const TCloneFilter& filter, bool reverse) {
  // Grid groups must already be in the map, because each Offer compares against them while the
  // file is read.
  TExistingReader reader(*this, filter, reverse);
  ReadXml(existing, reader, XmlErrors::Silent);
}

const std::vector<std::pair<std::string, std::string>>* TRepDataWriter::CloneParams(
    const TRepGroupKey& clone) const {
  const std::vector<std::pair<std::string, std::string>>* kept = nullptr;
  // Starts at the clone's first group, since the empty table sorts first, and scans only that
  // clone's tables.
  for (auto it = groups_.lower_bound({clone.form, clone.cloneset, clone.cloneNo, ""});
       it != groups_.end() && SameText(it->first.form, clone.form) &&
       SameText(it->first.cloneset, clone.cloneset) && it->first.cloneNo == clone.cloneNo;
       ++it) {
    if (it->second.params.empty()) continue;
    if (it->second.fromGrid) return &it->second.params;
    if (!kept) kept = &it->second.params;
  }
  // nullptr when no group of the clone has parameters, so no params element is written.
  return kept;
}

std::string TRepDataWriter::Write(const std::string& header, const std::string& footer,
                                  const std::string& formFilter, bool reverse) {
  // Groups of the grid without parameters and without values are not written.
  std::erase_if(groups_, [](const auto& kv) {
    // Such groups come from GridGroup calls that added nothing.
    return kv.second.fromGrid && kv.second.params.empty() && kv.second.cells.empty();
  });

  const std::string lb(kDataLineBreak);
  std::string body;
  TDataXmlWriter xml(body, kReportDataLayout, reverse);
  // Points into the map's keys, which stay valid because the map is not changed inside the loop.
  const TRepGroupKey* open = nullptr;  // key of the previous group written
  bool formOpen = false, clonesetOpen = false, cloneOpen = false;
  int cloneCounter = 0, forms = 0;
  // The closers nest: closing a form first closes its clone set and clone, so elements always
  // close innermost first.
  auto closeClone = [&] {
    if (cloneOpen) xml.CloseClone();
    cloneOpen = false;
  };
  auto closeCloneset = [&] {
    closeClone();
    if (clonesetOpen) xml.CloseCloneset();
    clonesetOpen = false;
  };
  auto closeForm = [&] {
    closeCloneset();
    if (formOpen) xml.CloseForm();
    formOpen = false;
  };

  for (const auto& [key, group] : groups_) {
    // The filter picks which of the grid's forms go into this file; what the
    // file held for other forms stays, or saving one form would drop them.
    if (!formFilter.empty() && group.fromGrid && !SameText(key.form, formFilter)) continue;
    bool newForm = !open || !SameText(open->form, key.form);
    bool newCloneset = newForm || !SameText(open->cloneset, key.cloneset);
    // A change in an outer key part counts as a change of every inner one, so a new form also
    // opens a new clone set and clone.
    bool newClone = newCloneset || open->cloneNo != key.cloneNo;
    if (newForm) {
      closeForm();
      xml.OpenForm(key.form);
      formOpen = true;
      ++forms;
    }
    if (newCloneset) {
      closeCloneset();
      if (!key.cloneset.empty()) {
        xml.OpenCloneset(key.cloneset);
        clonesetOpen = true;
      }
      // Clones are numbered from this counter, not from key.cloneNo: keys 1, 3 and 5 are written
      // as clones 1, 2 and 3.
      cloneCounter = 0;
    }
    if (newClone) {
      closeClone();
      ++cloneCounter;
      // The unnamed clone set and clone 0 get no clone element; their tables sit directly in the
      // form.
      if (!key.cloneset.empty() && key.cloneNo > 0) {
        xml.OpenClone(cloneCounter);
        cloneOpen = true;
        // Parameters are written once, when the clone opens, chosen from all of the clone's
        // groups.
        if (const auto* params = CloneParams(key)) {
          xml.OpenParams();
          for (const auto& [name, v] : *params) xml.Param(name, v);
          xml.CloseParams();
        }
      }
    }
    open = &key;

    if (!group.fromGrid) {
      // A kept table goes out byte for byte as captured, only encoded to Windows-1251.
      body += EncodeXmlCp1251(group.captured);
    } else if (!group.cells.empty() || group.params.empty()) {
      xml.OpenTable(key.table);
      for (const auto& [at, v] : group.cells)
        if (!v.empty()) xml.Cell(at.first, at.second, v);
      xml.CloseTable();
    }
  }
  closeForm();

  // Header and footer are XML already: they are only encoded.
  const bool wrap = header.empty() && footer.empty() && forms > 1;
  // The declaration names windows-1251 to match EncodeXmlCp1251, which encodes every other part.
  std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + lb;
  out += EncodeXmlCp1251((wrap ? std::string("<root>") : header) + lb);
  out += body;
  out += EncodeXmlCp1251((wrap ? std::string("</root>") : footer) + lb);
  return out;
}

}  // namespace vexa
