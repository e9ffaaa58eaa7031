#pragma once
// The error collector of a run and the error file it writes.
//
// Records are kept once per location (kind, form, clone set, error number,
// table, multi-test number, clone, line, column, rank; texts without regard
// to case): a second record at the same location is dropped, the first one
// stays. The file lists the records ordered by those keys, forms in the
// order the tests first named them, and nests `multy`, `kind`, `form`,
// `ref` and `error` elements so consecutive records share them.
//
// Not thread-safe; one collector per run.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "relations/rel_value.h"

namespace vexa {

struct TErrorRecord {
  int kind = 1;
  std::string no;
  std::string text;
  std::string form;
  std::string caption;
  std::string cloneset;
  int clone = 0;
  std::vector<std::pair<std::string, std::string>> params;
  std::string table;
  int line = 0;
  int col = 0;
  int rank = 0;
  TFixed diff = 0;
  std::vector<std::string> vals;  // columns 1 upwards
  std::string diffText;
  int multy = 0;
};

class TTestsFile {
 public:
  // The order in which the variable form first named each form, and the
  // order in which form-part pairs were first set.
  void NoteForm(const std::string& form);
  void NotePart(const std::string& form, const std::string& part);

  // False when a record at the same location was collected before.
  bool Add(TErrorRecord record);
  size_t Count() const { return records_.size(); }

  // The error file: XML in windows-1251 with CR LF line ends.
  std::string Render() const;

 private:
  int FormPlace(const std::string& form) const;
  int PartPlace(const std::string& form, const std::string& table) const;
  bool Less(const TErrorRecord& a, const TErrorRecord& b) const;

  std::map<std::string, int, TextLess> formOrder_;
  std::map<std::string, int, TextLess> partOrder_;
  std::vector<TErrorRecord> records_;
  std::set<std::string> identities_;
  std::optional<std::string> lastForm_;
  std::optional<std::pair<std::string, std::string>> lastPart_;
};

}  // namespace vexa
