// Computes two forms from their templates and data files and saves them.
// arguments: the templates' folder, the data folder.
var place = arguments[0], data = arguments[1];
var f = createObject("vexaFormulas");
f.FormFilePlace = place;
f.FormFiles = "f1.vrk,f2.vrk";
f.DataPath = data;
f.calculate("F1", "T1");   // reads F2 too
f.calculate("F1", "L");
f.calculate("F2", "T");
print("formula:", f.GetFormula("F1", "", "T1", 1, 3));
print("depends:", JSON.stringify(f.dependsOn("F1", "T1")));
print("dependents:", JSON.stringify(f.getDependentCells("F2", "", "T", 1, 1)));
f.saveData("F1", data, false);
f.saveData("F2", data, false);
var g = createObject("vexaFormulas");
print("shared place:", g.DataPath === data);
print("files:", g.FormFiles);
