/*
 * Collects error records, keeping the first one per location, and renders them as the nested XML
 * error file. NoteForm and NotePart record the places where names first appear, and Less uses
 * those places to order forms and parts. Add filters duplicates through the identity set. Render
 * sorts pointers to the records and opens or closes enclosing elements only where neighbouring
 * records differ.
 */
#include "relations/rel_error_file.h"

#include <algorithm>

#include "base/xml_writer.h"

namespace vexa {
namespace {

// Yields -1, 0 or 1 so Less can chain its keys with if (!c).
int CompareInt(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The location of a record as one text, letter case folded.
std::string Identity(const TErrorRecord& r) {
  // A tab ends each field, so neighbouring texts such as "ab"+"c" and "a"+"bc" give different
  // identities.
  std::string s;
  for (const std::string* t : {&r.form, &r.cloneset, &r.no, &r.table}) s += Utf8Lower(*t) + '\t';
  for (int n : {r.kind, r.multy, r.clone, r.line, r.col, r.rank}) s += std::to_string(n) + '\t';
  return s;
}

std::string Attr(std::string_view v) { return EscapeXml(v); }

}  // namespace

// Blocks set the same form and part again for every line they run; a name
// noted last time is in the order already, so only a new one is looked up.
void TTestsFile::NoteForm(const std::string& form) {
  if (lastForm_ && *lastForm_ == form) return;
  // emplace leaves an existing key alone, so a form keeps the place it got first; places count 0,
  // 1, 2 in order of first appearance.
  formOrder_.emplace(form, static_cast<int>(formOrder_.size()));
  lastForm_ = form;
}

void TTestsFile::NotePart(const std::string& form, const std::string& part) {
  if (lastPart_ && lastPart_->first == form && lastPart_->second == part) return;
  partOrder_.emplace(form + '\t' + part, static_cast<int>(partOrder_.size()));
  lastPart_.emplace(form, part);
}

int TTestsFile::FormPlace(const std::string& form) const {
  auto it = formOrder_.find(form);
  // Unnoted names get -1 and so sort ahead of every noted one.
  return it == formOrder_.end() ? -1 : it->second;
}

int TTestsFile::PartPlace(const std::string& form, const std::string& table) const {
  auto it = partOrder_.find(form + '\t' + table);
  return it == partOrder_.end() ? -1 : it->second;
}

bool TTestsFile::Add(TErrorRecord record) {
  if (!identities_.insert(Identity(record)).second) return false;
  records_.push_back(std::move(record));
  return true;
}

bool TTestsFile::Less(const TErrorRecord& a, const TErrorRecord& b) const {
  int c = CompareInt(a.kind, b.kind);
  if (!c) c = CompareInt(FormPlace(a.form), FormPlace(b.form));
  if (!c) c = CompareText(a.form, b.form);
  if (!c) c = CompareText(a.cloneset, b.cloneset);
  if (!c) c = CompareText(a.no, b.no);
  if (!c) c = CompareInt(PartPlace(a.form, a.table), PartPlace(b.form, b.table));
  if (!c) c = CompareText(a.table, b.table);
  if (!c) c = CompareInt(a.multy, b.multy);
  if (!c) c = CompareInt(a.clone, b.clone);
  if (!c) c = CompareInt(a.line, b.line);
  if (!c) c = CompareInt(a.col, b.col);
  if (!c) c = CompareInt(a.rank, b.rank);
  return c < 0;
}

std::string TTestsFile::Render() const {
  std::vector<const TErrorRecord*> sorted;
  sorted.reserve(records_.size());
  for (const auto& r : records_) sorted.push_back(&r);
  // Stable, so records that compare equal keep the order Add collected them in.
  std::stable_sort(sorted.begin(), sorted.end(), [this](auto* a, auto* b) { return Less(*a, *b); });

  std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<kinds>\r\n";
  auto line = [&](const std::string& s) { out += s + "\r\n"; };
  // Open elements from the outside in: multy, kind, form, ref, error.
  static const char* const kClose[] = {"</multy>", "</kind>", "</form>", "</ref>", "</error>"};
  // Only elements actually written are marked open, since multy, ref and error are optional, so
  // closeFrom writes no stray closing tags.
  bool open[5] = {false, false, false, false, false};
  auto closeFrom = [&](int level) {
    for (int l = 4; l >= level; --l) {
      if (open[l]) line(kClose[l]);
      open[l] = false;
    }
  };
  const TErrorRecord* prev = nullptr;
  for (const TErrorRecord* r : sorted) {
    // level is the outermost element that must change. A record differing from the previous one
    // only in table gets 3, which closes error and ref and opens new ones inside the same form. A
    // level of 5 keeps everything open and adds only details. The first record gets 0.
    int level = 0;
    if (prev) {
      if (r->multy != prev->multy) level = 0;
      else if (r->kind != prev->kind) level = 1;
      else if (!SameText(r->form, prev->form)) level = 2;
      else if (!SameText(r->cloneset, prev->cloneset) || !SameText(r->table, prev->table)) level = 3;
      else if (!SameText(r->no, prev->no)) level = 4;
      else level = 5;
    }
    closeFrom(level);
    if (level <= 0 && r->multy != 0) {
      line("<multy id=\"" + std::to_string(r->multy) + "\">");
      open[0] = true;
    }
    if (level <= 1) {
      line("<kind id=\"" + std::to_string(r->kind) + "\">");
      open[1] = true;
    }
    if (level <= 2) {
      line("<form id=\"" + Attr(r->form) + "\" caption=\"" + Attr(r->caption) + "\">");
      open[2] = true;
    }
    if (level <= 3 && (!r->cloneset.empty() || !r->table.empty())) {
      line("<ref cloneset=\"" + Attr(r->cloneset) + "\" table=\"" + Attr(r->table) + "\">");
      open[3] = true;
    }
    if (level <= 4 && !r->no.empty()) {
      line("<error no=\"" + Attr(r->no) + "\">");
      line("<text>" + EscapeXml(r->text) + "</text>");
      open[4] = true;
    }
    // Details appear only for records with a clone, line or column. Column ids start at 1, and
    // empty values and parameters are skipped.
    if (r->clone != 0 || r->line != 0 || r->col != 0) {
      line("<details clone=\"" + std::to_string(r->clone) + "\" line=\"" + std::to_string(r->line) + "\" col=\"" +
           std::to_string(r->col) + "\" rank=\"" + std::to_string(r->rank) + "\" diff=\"" +
           FormatFixedGeneral(r->diff) + "\" diffText=\"" + Attr(r->diffText) + "\">");
      for (size_t i = 0; i < r->vals.size(); ++i) {
        if (!r->vals[i].empty())
          line("<col id=\"" + std::to_string(i + 1) + "\">" + EscapeXml(r->vals[i]) + "</col>");
      }
      for (const auto& [name, value] : r->params) {
        if (!value.empty()) line("<param name=\"" + Attr(name) + "\">" + EscapeXml(value) + "</param>");
      }
      line("</details>");
    }
    prev = r;
  }
  closeFrom(0);
  line("</kinds>");
  // The declaration names windows-1251; the text is built first and converted here in one pass.
  return EncodeXmlCp1251(out);
}

}  // namespace vexa
