// The program side of the autosave test: a report window on a data file,
// changing a value and autosaving again and again, saying "saved N" after
// each save, until it is killed.
//
//   report_autosave_child TEMPLATE DATA_FOLDER
#include <QApplication>
#include <cstdio>

#include "editor/reportgrid/fastrepgrids.h"
#include "report/window/report_form.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: report_autosave_child TEMPLATE DATA_FOLDER\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vexa::TReportForm form;
  form.Session().TemplateName = argv[1];
  form.Session().DataPlace = argv[2];
  form.Session().DataFiles = {"W1.xml"};
  form.EditReport("", "");
  vexa::TFastRepGrid& grid = form.Grid();
  for (int i = 1;; ++i) {
    vexa::TFastRepRange* cell = vexa::RepRangeAt(grid, 2, 1);
    if (!cell) return 1;
    grid.SetValue(*cell, std::to_string(i));
    form.AutosaveTick();
    if (!form.IsSaved()) return 1;
    std::printf("saved %d\n", i);
    std::fflush(stdout);
  }
}
