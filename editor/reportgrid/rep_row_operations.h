#pragma once
// The row operations of the report grid and the bits of its command mask.
// The numbers are an interface: scripts and the window pass them to
// TFastRepGrid::RowOperation, and operation n is bit n of CommandMask.
// Never renumber; 10 and 11 are not operations.

#include <optional>

namespace vexa {

enum TRowOperation : int {
  roClearLine = 0,
  roClearList = 1,  // back to one empty line
  roDeleteLine = 2,
  roInsertLineBefore = 3,
  roInsertLineAfter = 4,
  roClearClone = 5,  // each list of the clone back to its first line, then empty
  roDeleteClone = 6,
  roInsertCloneBefore = 7,
  roInsertCloneAfter = 8,
  roClearCloneset = 9,  // back to one empty clone
  roDeleteEmptyLines = 12,
  roDeleteLinesWithoutMarkedValues = 13,  // only cells whose marker holds "@" count as values
};

// The operation a number names, or nothing when it names none.
std::optional<TRowOperation> RowOperationFromNumber(int number);

constexpr int RowOperationBit(TRowOperation op) { return 1 << op; }

// A list row: clearing, inserting and deleting lines. Deleting a line is
// added by CommandMask only when the list has a second line.
inline constexpr int kListRowOperations =
    RowOperationBit(roClearLine) | RowOperationBit(roClearList) | RowOperationBit(roInsertLineBefore) |
    RowOperationBit(roInsertLineAfter) | RowOperationBit(roDeleteEmptyLines) |
    RowOperationBit(roDeleteLinesWithoutMarkedValues);
// A list's heading row.
inline constexpr int kHeadingRowOperations = RowOperationBit(roClearList);
// Any row of a numbered clone, while no clone filter is set.
inline constexpr int kCloneOperations = RowOperationBit(roClearClone) | RowOperationBit(roDeleteClone) |
                                        RowOperationBit(roInsertCloneBefore) |
                                        RowOperationBit(roInsertCloneAfter) | RowOperationBit(roClearCloneset);

// The masks are read by scripts as numbers.
static_assert(kListRowOperations == 12315 && kHeadingRowOperations == 2 && kCloneOperations == 0x3E0);

}  // namespace vexa
