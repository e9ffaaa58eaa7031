// Loads a data file with vexaStorage, changes values and parameters, saves
// it and reads it back; then carries one period's data into the next
// period's file through two templates with vexaTransfer.
// arguments: the fixtures folder (testdata/data/), a scratch folder.
var fixtures = arguments[0], work = arguments[1];

var st = createObject("vexaStorage");
st.loadForm("F", fixtures + "wrapped.xml");
print("loaded from fixtures:", st.getURL("f") === fixtures + "wrapped.xml");
st.setVal("F", "Branches", 0, "T", 1, 2, "new value");
// Deleting a table also drops the clones it leaves without tables: the empty
// clone 2 of "Branches" goes, clone 3 becomes clone 2.
st.deleteTable("F", "L");
st.changeCloneParam("F", "Branches", 2, "code", "02");
st.changeCloneParam("F", "", 1, "inn", "");
st.saveForm("F", work + "edited.xml", "", "");
print("saved to work:", st.getURL("F") === work + "edited.xml");

var again = createObject("vexaStorage");
again.loadForm("F", work + "edited.xml");
again.saveForm("F", work + "resaved.xml", "", "");
again.saveForm("F", work + "reversed.xml", "", "", true);
var back = createObject("vexaStorage");
back.loadForm("F", work + "reversed.xml", true);
back.saveForm("F", work + "unreversed.xml", "", "");
back.clearForm("F");
print("cleared url:", JSON.stringify(back.getURL("F")));

try {
  st.saveForm("F", "/proc/no-such-folder/f.xml", "", "");
  print("save into /proc: no error");
} catch (e) {
  print("save into /proc: error");
}

var t = createObject("vexaTransfer");
t.xmlFooter = "<!-- next period -->";
t.transfer("F", fixtures + "transfer/src.vrk", fixtures + "transfer/src.xml", "31.12.2009",
           fixtures + "transfer/dest.vrk", work + "dest.xml", "31.12.2010");
print("footer:", t.XMLFOOTER);
