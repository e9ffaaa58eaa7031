#pragma once
// Writing the report grid's data file. The grid hands its bound values over
// as groups keyed by (form, clone set, clone number, table); the writer can
// keep what an existing file holds beyond them and writes the groups in key
// order: form, clone set and table without regard to case, clone numbers by
// value. Clones are renumbered 1, 2, ... per clone set; a clone's parameters
// are those of its first group of the grid that has some (kept groups only
// when the grid has none). The elements come from the data-file writer the
// store uses (data/data_xml_writer.h) in its report layout: line breaks are
// LF CR (bytes 10, 13); the output is Windows-1251 with character references
// for what it cannot hold, a CR inside a value as "&#13;".
//
// One writer per save, on one thread. Reading the existing content never
// fails: a malformed existing file contributes what was read before the
// fault.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/stream.h"
#include "data/data_xml_writer.h"
#include "editor/reportgrid/rep_conditions.h"

namespace vexa {

inline constexpr std::string_view kDataLineBreak = kReportDataLayout.lineBreak;

struct TRepGroupKey {
  std::string form;
  std::string cloneset;  // empty: the unnamed clone set
  int cloneNo = 0;       // 0 in the unnamed clone set
  std::string table;
};

struct TRepGroupKeyLess {
  bool operator()(const TRepGroupKey& a, const TRepGroupKey& b) const;
};

struct TRepGroup {
  bool fromGrid = false;
  std::map<std::pair<int, int>, std::string> cells;        // (line, column) -> value
  std::vector<std::pair<std::string, std::string>> params;  // clone parameters in order
  std::string captured;  // kept table of the existing file, written unchanged

  bool HasParam(const TCloneFilter& filter) const;
};

class TRepDataWriter {
 public:
  // The group of the grid at `key` (created on first use).
  TRepGroup& GridGroup(const TRepGroupKey& key);
  void AddCell(const TRepGroupKey& key, int line, int column, const std::string& value);
  // Adds a parameter unless the group already has one of that name.
  void AddParam(const TRepGroupKey& key, const std::string& name, const std::string& value);

  // Keeps the tables of the existing file that the grid has no group for.
  // `reverse`: values in the file are stored reversed.
  void KeepExisting(TStream& existing, const TCloneFilter& filter, bool reverse);

  // Builds the whole file (declaration, header, groups, footer). An empty
  // `formFilter` writes every form; otherwise the grid's groups of other
  // forms are left out, while the kept tables of other forms stay. A header
  // and footer both empty wrap several forms in "<root>" so that the
  // document stays well-formed.
  std::string Write(const std::string& header, const std::string& footer, const std::string& formFilter,
                    bool reverse);

  const std::map<TRepGroupKey, TRepGroup, TRepGroupKeyLess>& Groups() const { return groups_; }

  // Offers a table of the existing file, from the `fileClone`-th clone of
  // its clone set (0 in the unnamed one). With a clone filter, a clone with
  // parameters is placed as a whole: dropped when it and a clone of the grid
  // both carry the filter's value, otherwise added as a clone after the
  // grid's. Any other table goes to the first clone number at which there is
  // no group of its name yet, unless the grid has one there (the grid wins).
  void Offer(const std::string& form, const std::string& cloneset, int fileClone, const std::string& table,
             const std::vector<std::pair<std::string, std::string>>& params, std::string captured,
             const TCloneFilter& filter);

 private:
  // The parameters written for a clone: the first group of the grid that has
  // some, else the first kept group that has some.
  const std::vector<std::pair<std::string, std::string>>* CloneParams(const TRepGroupKey& clone) const;
  bool CloneNumberUsed(const std::string& form, const std::string& cloneset, int n) const;
  bool GridHasFilterClone(const std::string& form, const std::string& cloneset,
                          const TCloneFilter& filter) const;

  std::map<TRepGroupKey, TRepGroup, TRepGroupKeyLess> groups_;
  // Where the filtered clones of the existing file went: (form, clone set,
  // file clone) -> clone number, 0 for dropped.
  std::map<TRepGroupKey, int, TRepGroupKeyLess> placed_;
};

}  // namespace vexa
