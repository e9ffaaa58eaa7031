#pragma once
// Transfer and consolidation: values move between data files of reports
// through the markers their templates carry on data cells, not through cell
// addresses. A marker may name a period relative to the report's period, so
// one template pulls the right values out of another period's report.
//
// Threads: one thread at a time. Failures: missing or malformed local data
// files and templates are silent (they give empty forms or no markers);
// saving raises with the user's message and leaves the old file untouched.

#include <memory>
#include <string>
#include <vector>

#include "data/RepDatas_classic.h"
#include "data/transfer_values.h"

namespace vexa {

// The markers of one table in one clone set.
class TTableMarkers {
 public:
  // A fixed cell: key = line key + TAB + marker; the cell's line and column;
  // `less` for line markers that began with "<" (sums of earlier lines).
  struct TCellMarker {
    std::string key;
    int line = 0;
    int col = 0;
    bool less = false;
  };

  // Sorted without regard to case; a duplicate goes before its equals, so a
  // lookup finds the one added last.
  void AddTableMarker(TCellMarker marker);
  const std::vector<TCellMarker>& TableMarkers() const { return tableMarkers_; }
  // Position of the first key not below `key` (case-insensitive).
  size_t LowerBound(std::string_view key) const;
  // The first marker whose key equals `key` without regard to case.
  const TCellMarker* FindKey(std::string_view key) const;

  // Entry c is the marker of list column c ("" for unmarked columns).
  std::vector<std::string> listMarkers;
  // Column of the line-number cell, 0 when none.
  int lineNoCol = 0;

  bool HasMarkers() const { return !tableMarkers_.empty() || !listMarkers.empty(); }

 private:
  std::vector<TCellMarker> tableMarkers_;
};

class TRefsCloneSet : public TDataCloneset {
 public:
  using TDataCloneset::TDataCloneset;
  // Name = resolved marker, value = clone parameter name.
  TParamList paramMarkers;
  TNamedList<TTableMarkers> tableMarkers;

  TTableMarkers* Table(std::string_view name, bool create);
  bool HasMarkers() const;
};

// A data form that also holds the markers of one template.
class TRefsForm : public TDataForm {
 public:
  explicit TRefsForm(int recordSize = 0) : TDataForm(recordSize) {}
  TRefsCloneSet* RefsCloneset(std::string_view name, bool create) {
    return static_cast<TRefsCloneSet*>(ClonesetByName(name, create));
  }

 protected:
  std::unique_ptr<TDataCloneset> CreateCloneset() override;
};

// Reads the markers of a template into the form, resolved against the
// period text. `filePlace` empty: `formFile` is a local file (or a "://"
// address). Otherwise the place (relative to the program's data folder when
// it names nothing) is a zip archive or a folder holding `formFile`. A template
// that cannot be opened gives no markers.
void ReadTemplateMarkers(TRefsForm& form, const std::string& formFile, const std::string& filePlace,
                         const std::string& period);

// Moves the values of `src` into `dest` through their markers; with
// `consolidate` the values are added instead of replaced.
void TransferForms(TRefsForm& dest, TRefsForm& src, bool consolidate);
void TransferTable(TDataTable& dest, const TTableMarkers& destMarkers, TDataTable& src,
                   const TTableMarkers& srcMarkers, bool consolidate);

struct TTransferFiles {
  std::string xmlHeader;
  std::string xmlFooter;
};

void Transfer(const std::string& formId, const std::string& srcFormFile, const std::string& srcDataFile,
              const std::string& srcPeriod, const std::string& destFormFile, const std::string& destDataFile,
              const std::string& destPeriod, bool reverse, const std::string& filePlace,
              const TTransferFiles& files = {});

// `srcDatas` lists data files separated by ",".
void Consolidate(const std::string& formId, const std::string& formFile, const std::string& period,
                 const std::string& srcDatas, const std::string& destData, bool reverse,
                 const std::string& filePlace, const TTransferFiles& files = {});

}  // namespace vexa
