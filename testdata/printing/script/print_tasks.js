// A batch script that prints through vexaPrinting under `vexa script`, with
// no display: task types, a task without a page break, a squeezed page and
// a start page. arguments[0] is this folder. The pages it leaves in the
// user's pages folder are checked as a PDF (print_tasks.pages).
//
// tall.vrk fills 95% of a page (19 rows of 50 on a logical page of 1000);
// note.vrk is two rows: "Примечание:" and the name its data file holds.
var dir = arguments[0];
var p = createObject("vexaPrinting");
function note(name, pageNo, pageBreak, type) {
  p.addTask(dir + "/note.vrk", dir + "/note-" + name + ".xml", false, pageNo, false, pageBreak, type);
}
p.addTask(dir + "/tall.vrk", "", true, 0, false);  // page 1, 95% used
note("alpha", 0, false, 0);   // no page break: page 1, squeezed to 85% to make room
note("beta", 5, true, 0);     // numbering starts again at 5: the second page is "5"
note("gamma", 0, true, 1);    // type 1: a page of its own, "6"
note("delta", 0, true, 0);    // follows a type-1 page: continues it despite the page break
note("epsilon", 0, true, 2);  // type 2: continues the last page
note("zeta", 0, true, 1);     // type 1 on a new page, "7" ...
note("eta", 0, true, 2);      // ... which a type-2 task deletes, printing nothing
p.print();
print("printing", p.pageNumbers, p.numberOnFirstPage);
