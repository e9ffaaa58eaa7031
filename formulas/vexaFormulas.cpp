/*
 * Gives scripts the vexaFormulas object. Each handler captures a reference to the single shared
 * TRepGridFormulas, so every created object reads and writes the same places, names and loaded
 * data. Lists of form files cross as comma text: SplitDelimited splits them and CommaText joins
 * them. Dependency answers come back joined by tabs.
 */
#include "formulas/vexaFormulas.h"

#include "formulas/RepGridFormulas.h"
#include "frame/object_factory.h"

namespace vexa {

// An item is either plain text up to the delimiter or quoted, and inside quotes "" stands for one
// quote. Empty text gives no items, and "a,,b," gives "a", "", "b", "".
std::vector<std::string> SplitDelimited(const std::string& text, char delimiter) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < text.size()) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      while (i < text.size() && text[i] != delimiter) item += text[i++];
    } else {
      while (i < text.size() && text[i] != delimiter) item += text[i++];
    }
    items.push_back(std::move(item));
    if (i < text.size()) {
      ++i;  // the delimiter
      // Without this step a trailing delimiter would be lost, because the loop stops once i
      // reaches the end.
      if (i == text.size()) items.emplace_back();
    }
  }
  return items;
}

TvexaFormulas::TvexaFormulas() : AutomationObject("vexaFormulas") {
  TRepGridFormulas& grid = TRepGridFormulas::Shared();
  BindProperty("Tag", grid.Tag);
  BindProperty("Reverse", grid.Reverse);
  BindProperty("FormFilePlace", grid.FormulaFilePlace);
  // DataPath goes through the getter and setter of the component instead of a bound field.
  Bind("DataPath", [&grid](CallArgs&) { return Variant(grid.DataFilePlace()); });
  BindPut("DataPath", [&grid](CallArgs& a) {
    grid.SetDataFilePlace(a.Str(0));
    return Variant();
  });
  Bind("FormFiles", [&grid](CallArgs&) { return Variant(CommaText(grid.FormulaFileNames, ',')); });
  BindPut("FormFiles", [&grid](CallArgs& a) {
    grid.FormulaFileNames = SplitDelimited(a.Str(0), ',');
    return Variant();
  });
  Bind("loadData", [&grid](CallArgs& a) {
    grid.LoadData(a.Str(0), a.Str(1), a.Bool(2));
    return Variant();
  });
  Bind("saveData", [&grid](CallArgs& a) {
    // The script positions are reordered: the Boolean at position 2 goes last, after positions 3
    // and 4.
    grid.SaveData(a.Str(0), a.Str(1), a.Str(3), a.Str(4), a.Bool(2));
    return Variant();
  });
  Bind("calculate", [&grid](CallArgs& a) {
    grid.Calculate(a.Str(0), a.Str(1));
    return Variant();
  });
  Bind("dependsOn", [&grid](CallArgs& a) {
    std::vector<std::string> list;
    grid.DependsOn(a.Str(0), a.Str(1), list);
    return Variant(CommaText(list, '\t'));
  });
  Bind("getDependentCells", [&grid](CallArgs& a) {
    std::vector<std::string> list;
    // The positions are passed out of order: 4 before 3, with the text at position 2 last.
    grid.DependentCells(a.Str(0), a.Str(1), list, a.Int(4), a.Int(3), a.Str(2));
    return Variant(CommaText(list, '\t'));
  });
  Bind("GetFormula", [&grid](CallArgs& a) {
    return Variant(grid.GetFormula(a.Str(0), a.Str(1), a.Str(2), a.Int(3), a.Int(4)));
  });
}

void RegisterFormulasAutomationClasses() {
  // Each request creates a new object, but all of them work on the same shared component.
  RegisterAutomationClass("vexaFormulas", [] { return MakeRef<TvexaFormulas>(); });
}

}  // namespace vexa
