// The demo application's scenario for `vexa script`, through the objects
// page scripts use: the quarter's data of two companies are loaded and saved
// into the output folder, last year's values are carried into them, the
// formulas are calculated, the relations write the error files, and both
// companies are consolidated into one report.
//
//   vexa script examples/demo.js OUTPUT_FOLDER
//
// OUTPUT_FOLDER must end up holding only the demo's files (alfa/, beta/,
// svod/); the same steps in C++ are vexa-demo (examples/demo_scenario.cpp).

var examples = arguments.length > 1 ? arguments[1] : "examples";
var out = arguments[0];
if (!out) throw new Error("Укажите папку для результатов");
if (out.charAt(out.length - 1) != "/") out += "/";
if (examples.charAt(examples.length - 1) != "/") examples += "/";

var forms = ["F1", "F2", "F3"];
var companies = [
  { id: "alfa", name: "ООО «Альфа-Трейд»" },
  { id: "beta", name: "АО «Бета-Строй»" }
];
var lastPeriod = "31.12.2025", period = "31.03.2026";
var kinds = { 1: "ошибки", 2: "расшифровки", 3: "структура", 4: "коды", 5: "дополнительные проверки" };

function formFile(form) { return examples + "forms/" + form + ".vrk"; }

function errorsWord(n) {
  var last2 = n % 100, last = n % 10;
  if (last2 >= 11 && last2 <= 14) return n + " ошибок";
  if (last == 1) return n + " ошибка";
  if (last >= 2 && last <= 4) return n + " ошибки";
  return n + " ошибок";
}

// Counts the records of an error file by kind: each `details` element is
// one record; the kind is that of the enclosing `kind` element.
function countErrors(xml) {
  var counts = {}, total = 0, kind = 0, m;
  var re = /<kind id="(\d+)">|<details /g;
  while ((m = re.exec(xml)) !== null) {
    if (m[1]) { kind = m[1]; continue; }
    counts[kind] = (counts[kind] || 0) + 1;
    total++;
  }
  var parts = [];
  for (var k in counts) parts.push(kinds[k] + ": " + counts[k]);
  return errorsWord(total) + (parts.length ? " (" + parts.join(", ") + ")" : "");
}

var fs = createObject("vexaFileSystem");
var storage = createObject("vexaStorage");
var transfer = createObject("vexaTransfer");
var formulas = createObject("vexaFormulas");
formulas.FormFilePlace = examples + "forms";
formulas.FormFiles = "F1.vrk,F2.vrk,F3.vrk";

function calculate(folder) {
  formulas.DataPath = folder;
  for (var i = 0; i < forms.length; i++) formulas.calculate(forms[i], "*");
  for (var i = 0; i < forms.length; i++) formulas.saveData(forms[i], folder, false);
}

print("Пример: отчет о деятельности за I квартал 2026 года (на " + period + ")");
for (var c = 0; c < companies.length; c++) {
  var company = companies[c], dir = out + company.id + "/";
  print("");
  print(company.name);
  for (var i = 0; i < forms.length; i++) {
    var form = forms[i];
    // The quarter's file stays as it is; the demo works on its copy.
    storage.loadForm(form, examples + "data/" + company.id + "/2026-03-31/" + form + ".vrk");
    storage.saveForm(form, dir + form + ".vrk", "", "");
    transfer.transfer(form, formFile(form), examples + "data/" + company.id + "/2025-12-31/" + form + ".vrk",
                      lastPeriod, formFile(form), dir + form + ".vrk", period);
  }
  print("  перенесены данные отчета на " + lastPeriod + " в графу «На начало года» форм F1, F2, F3");
  calculate(dir);
  print("  рассчитаны формулы форм F1, F2, F3");
  var tests = createObject("vexaTests");
  for (var i = 0; i < forms.length; i++) tests.loadData(forms[i], dir + forms[i] + ".vrk");
  tests.loadTests(examples + "relations/otchet.rel");
  tests.addWhen("kvartal");
  tests.run(dir + "errors.xml");
  print("  проверка соотношений: " + countErrors(fs.getString(dir + "errors.xml")));
}

for (var i = 0; i < forms.length; i++) {
  var sources = [];
  for (var c = 0; c < companies.length; c++) sources.push(out + companies[c].id + "/" + forms[i] + ".vrk");
  transfer.consolidate(forms[i], formFile(forms[i]), period, sources.join(","), out + "svod/" + forms[i] + ".vrk");
}
calculate(out + "svod/");
print("");
print("Сводный отчет по " + companies.length + " компаниям: формы F1, F2, F3 сложены по маркерам шаблонов, формулы пересчитаны");
print("");
print("Файлы результатов в папке " + out);
