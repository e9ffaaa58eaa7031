// Loads a data file and a tests file, runs them with an outside function and
// writes the error file given as the second argument.
var dir = arguments[0];
var tests = createObject("vexaTests");
print(tests.loadData("F1", dir + "/f1.xml"));
tests.loadTests(dir + "/relations.txt");
var calls = 0;
tests.onExternal = function (name, value) {
  calls++;
  return name.length == 4 ? 5 : 20;
};
print(tests.run(arguments[1]));
print(calls, tests.dependsOnForms());
