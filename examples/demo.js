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

function unescapeXml(t) {
  return t.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&apos;/g, "'")
          .replace(/&amp;/g, "&");
}

// Reads an error file: one entry per `details` element, with the error
// number, text, form and place of the elements around it.
function readErrors(xml) {
  var list = [], kind = 0, form = "", cloneset = "", no = "", text = "", m;
  var re = /<kind id="(\d+)">|<form id="([^"]*)"|<ref cloneset="([^"]*)"|<error no="([^"]*)">|<text>([^<]*)<\/text>|<details clone="(\d+)" line="(\d+)" col="(\d+)"/g;
  while ((m = re.exec(xml)) !== null) {
    if (m[1]) kind = m[1];
    else if (m[2] !== undefined) form = m[2];
    else if (m[3] !== undefined) cloneset = m[3];
    else if (m[4] !== undefined) no = m[4];
    else if (m[5] !== undefined) text = unescapeXml(m[5]);
    else {
      var place = form;
      if (cloneset) place += ", фрагмент " + m[6];
      if (m[7] != "0") place += ", стр. " + m[7];
      if (m[8] != "0") place += ", гр. " + m[8];
      list.push({ kind: kind, line: no + "  " + place + ": " + text });
    }
  }
  return list;
}

// The summary of an error file: the count by kind, then one line per error.
function printErrors(xml) {
  var list = readErrors(xml), counts = {}, parts = [];
  for (var i = 0; i < list.length; i++) counts[list[i].kind] = (counts[list[i].kind] || 0) + 1;
  for (var k in counts) parts.push(kinds[k] + ": " + counts[k]);
  print("  проверка соотношений: " + errorsWord(list.length) + (parts.length ? " (" + parts.join(", ") + ")" : ""));
  for (var i = 0; i < list.length; i++) print("    " + list[i].line);
}

var written = [];  // the files the demo leaves, relative to the output folder
var fs = createObject("vexaFileSystem");
var storage = createObject("vexaStorage");
var transfer = createObject("vexaTransfer");
var formulas = createObject("vexaFormulas");
formulas.FormFilePlace = examples + "forms";
formulas.FormFiles = "F1.vrk,F2.vrk,F3.vrk";

function calculate(folder) {
  formulas.DataPath = folder;
  for (var i = 0; i < forms.length; i++) formulas.calculate(forms[i], "*");
  for (var i = 0; i < forms.length; i++) {
    formulas.saveData(forms[i], folder, false);
    written.push(folder.substring(out.length) + forms[i] + ".vrk");
  }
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
  written.push(company.id + "/errors.xml");
  printErrors(fs.getString(dir + "errors.xml"));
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
print("Файлы результатов в папке " + out.substring(0, out.length - 1) + ":");
for (var i = 0; i < written.length; i++) print("  " + written[i]);
