#pragma once
// The numbers a template gives its styles and rows: the cell type of a
// style (`type` of `style`) and the kind of a row (`type` of `row`). The grid
// model, transfer markers and grid formulas all read them from templates.

namespace vexa {

enum TRepCellType : int {
  ctStatic = 0,
  ctString = 1,
  ctInteger = 2,
  ctFloat1 = 3,
  ctFloat2 = 4,
  ctDate = 5,
  ctYesNo = 6,
  ctPhone = 7,
  ctList = 8,
  ctEdit = 9,
  ctLabel = 10,
  ctButton = 11,
  ctLabelDate = 12,
  ctLabelList = 13,
  ctLabelInteger = 14,
  ctLineNo = 15,
  ctFloat4 = 16,
  ctFloat6 = 17,
  ctFloat3 = 18,
  ctLastType = 18
};

enum TRepRowType : int { rtPlain = 0, rtHeading = 1, rtListLine = 2, rtCloneParams = 3, rtSectionEnd = 4 };

// Decimals a float type is padded to and a computed value is given (1, 2, 4,
// 6, 3); 0 for other types.
constexpr int FloatDecimals(int type) {
  switch (type) {
    case ctFloat1: return 1;
    case ctFloat2: return 2;
    case ctFloat4: return 4;
    case ctFloat6: return 6;
    case ctFloat3: return 3;
    default: return 0;
  }
}

}  // namespace vexa
