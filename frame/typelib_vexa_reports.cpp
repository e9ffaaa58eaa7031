// The table of the "vexaReports" library: every class the scripts can create
// and every member of its dispatch interface. Dispids, parameter names,
// types, optional flags and defaults are the published interface; scripts
// and pages depend on them, so they never change.

#include "frame/typelib.h"

namespace vexa {

namespace {

using namespace typelib;
using T = ParamType;
using Members = std::vector<MemberInfo>;

// Library name, used both as lib.name in Build and as the first argument of Class for every class,
// so the two always match.
constexpr const char* kLibrary = "vexaReports";

ParamInfo S(const char* name) { return Arg(name, T::String); }
ParamInfo I(const char* name) { return Arg(name, T::Int); }
ParamInfo OS(const char* name, const char* def = "") { return Opt(name, T::String, def); }
// OI takes int32_t and OB takes bool, so the default Variant holds VarType::Int or VarType::Bool
// and never reaches the deleted int64_t or uint32_t constructors.
ParamInfo OI(const char* name, int32_t def) { return Opt(name, T::Int, Variant(def)); }
ParamInfo OB(const char* name, bool def) { return Opt(name, T::Bool, Variant(def)); }

// Members of the class listed as TVexaBrowser in kEntries, with dispids running from 201 to 230
// without a gap.
Members Browser() {
  Members m{
      Method(201, "createObject", T::Variant, {S("aClassName")}),
      Method(202, "print", T::None,
             {OI("aOrientation", 0), OI("aLeftMargin", 10), OI("aTopMargin", 5),
              OI("aRightMargin", 5), OI("aBottomMargin", 5), OS("aHeader"), OS("aFooter")}),
      Method(203, "saveText", T::None, {S("AFileName"), S("AText")}),
      Method(204, "clearMenu", T::None, {OS("aCategory")}),
      Method(205, "AddMenuItem", T::Int,
             {I("AId"), S("aCategory"), S("ACaption"), S("AURL"), OS("aScript"),
              OB("AEnabled", true), OB("aVisible", true), OS("aShortCut"), OS("aIcon")}),
      Method(206, "closeBrowser", T::None, {OI("aDelay", 0)}),
      Method(207, "restartBrowser", T::None, {OI("aDelay", 0)}),
      PropertyGet(208, "isVexaBrowser", T::Int),
      Method(209, "setPopUpProc", T::None, {S("AProcName")}),
      Method(210, "clearPopUpItems", T::None),
      Method(211, "addPopUpItem", T::None, {S("ACaption")}),
      Method(212, "getClipboardText", T::String),
      Method(213, "findWindow", T::Variant, {S("AName")}),
      Method(214, "executeScript", T::None, {S("aScript"), OS("ALanguage", "JavaScript")}),
      Method(215, "checkNewVersions", T::None,
             {S("ACurrentVersion"), S("ACurrentDate"), S("AVersionsURL"), S("ADownloadURL"),
              S("ALocalName"), OI("ATestNow", 0)}),
      Method(216, "preview", T::None),
      Method(217, "processMessages", T::None),
      Method(218, "restoreWindow", T::Bool, {OB("ARestore", true)}),
      Method(219, "setMinimizeProc", T::None, {S("AProc")}),
      Method(220, "setCloseProc", T::None, {OS("AProc")}),
      Method(221, "fixDrawingBug", T::None),
      Method(222, "selectFile", T::String,
             {S("ACaption"), OS("AMasks", "Все файлы|*.*"), OS("ADefault"), OB("ASaveDlg", false)}),
      PropertyGet(223, "opener", T::Dispatch),
      Method(224, "run", T::None, {S("AURL"), OB("AHidden", false)}),
      PropertyGet(225, "generator", T::Int),
  };
  // Property appends to m itself rather than returning a member, so it cannot sit in the braced
  // list. It comes after that list, and the later members are pushed after it, so the list stays
  // in dispid order.
  Property(m, 226, "dataString", T::String);
  m.push_back(Method(227, "closeWindow", T::None));
  m.push_back(Method(228, "canClose", T::Bool));
  m.push_back(Method(229, "openHidden", T::None, {S("AURL"), OS("AData")}));
  // AParams is the only parameter here whose default is an empty Variant() (VarType::Empty) rather
  // than a string, integer or bool default.
  m.push_back(Method(230, "showModalDialog", T::Variant,
                     {S("AURL"), Opt("AParams", T::Variant, Variant()), OS("AArgs")}));
  return m;
}

// Members of the file-system class in one braced list, dispids 201 to 225. getReadStream and
// getWriteStream are declared to return Int, and read, write and closeStream take an Int
// aStreamId.
Members FileSystem() {
  return {
      Method(201, "getFile", T::String, {S("ARemote"), OS("ALocal")}),
      Method(202, "getXML", T::Variant, {S("ARemote"), OB("AReverse", false)}),
      Method(203, "getString", T::String, {S("ARemote")}),
      Method(204, "getStream", T::Unknown, {S("ARemote")}),
      Method(205, "putFile", T::Bool, {S("ALocal"), S("ARemote")}),
      Method(206, "putXML", T::Bool, {Arg("ADom", T::Variant), S("ARemote"), OB("AReverse", false)}),
      Method(207, "putString", T::Bool, {S("AString"), S("ARemote")}),
      Method(208, "getFilesXML", T::Variant, {S("ARemoteMask"), OB("AFullPath", false)}),
      Method(209, "getFoldersXML", T::Variant, {S("ARemoteMask"), OB("AFullPath", false)}),
      Method(210, "deleteFiles", T::Bool, {S("ARemoteMask")}),
      Method(211, "deleteFolders", T::Bool, {S("ARemoteMask")}),
      Method(212, "getAge", T::Int, {S("ARemote")}),
      Method(213, "getMergedXML", T::Variant, {S("ARemoteMask")}),
      Method(214, "putStream", T::Unknown, {S("ARemote")}),
      Method(215, "createDOM", T::Variant, {OS("ARoot")}),
      Method(216, "copyURLS", T::Bool, {S("ASource"), S("ADest")}),
      Method(217, "viewFile", T::None, {S("AURL"), OS("AParams")}),
      Method(218, "copyDir", T::Bool, {S("AScrDir"), S("ADestDir")}),
      Method(219, "getSize", T::Int, {S("ARemote")}),
      Method(220, "getReadStream", T::Int, {S("ARemote")}),
      Method(221, "getWriteStream", T::Int, {S("ARemote")}),
      Method(222, "read", T::String, {I("aStreamId"), I("aCount")}),
      Method(223, "write", T::Int, {I("aStreamId"), S("AData")}),
      Method(224, "closeStream", T::None, {I("aStreamId")}),
      Method(225, "getMd5", T::String, {S("ARemote")}),
  };
}

// Members of the Windows class, dispids 201 to 215. openFileDialog and saveFileDialog declare the
// same four parameters: two required strings, then two optional strings.
Members Windows() {
  return {
      Method(201, "userName", T::String),
      Method(202, "computerName", T::String),
      Method(203, "verifyUser", T::Bool, {S("aUserName"), S("aUserPass")}),
      Method(204, "processMessages", T::None),
      Method(205, "openFileDialog", T::String,
             {S("AFileName"), S("AModels"), OS("ADefaultExt"), OS("ACaption")}),
      Method(206, "saveFileDialog", T::String,
             {S("AFileName"), S("AModels"), OS("ADefaultExt"), OS("ACaption")}),
      Method(207, "showFile", T::None, {S("AFileName"), OS("AParams"), OB("AAutoDelete", false)}),
      Method(208, "showFolder", T::None, {S("AFolderName")}),
      Method(209, "selectFolderDialog", T::String,
             {S("AFolderName"), OB("ACanCreate", true), OS("ACaption")}),
      Method(210, "regGetValue", T::String, {S("AKey"), S("AName"), OS("ADefault")}),
      Method(211, "regSetValue", T::None, {S("AKey"), S("AName"), OS("AValue")}),
      Method(212, "showProgress", T::Bool, {S("ACaption"), I("APosition"), I("AMax")}),
      Method(213, "getTempFolder", T::String, {OS("ASubFolder")}),
      Method(214, "deleteTempFolder", T::Bool, {OS("ASubFolder"), OB("AForce", false)}),
      Method(215, "getTempFileName", T::String, {OS("ASubFolder")}),
  };
}

// Dispids 201 to 206 come in the braced list. ProgressCaption at 207 is added through Property,
// and 208 to 213 are pushed after it in order.
Members Http() {
  Members m{
      Method(201, "AddHeader", T::None, {S("AName"), S("AValue")}),
      Method(202, "clearHeaders", T::None),
      Method(203, "get", T::String, {S("AURL"), OS("AFileName")}),
      Method(204, "post", T::String, {S("AURL"), OS("AData"), OS("AFileName")}),
      Method(205, "getResponseHeader", T::String, {S("AName")}),
      Method(206, "getResponseHeaders", T::String),
  };
  Property(m, 207, "ProgressCaption", T::String);
  m.push_back(Method(208, "getAsync", T::None, {S("AURL"), OS("AFileName")}));
  m.push_back(Method(209, "postAsync", T::None, {S("AURL"), OS("AData"), OS("AFileName")}));
  // onData and onError are declared with PropertyPut alone and a Dispatch type, while data and
  // error use PropertyGet alone.
  m.push_back(PropertyPut(210, "onData", T::Dispatch));
  m.push_back(PropertyPut(211, "onError", T::Dispatch));
  m.push_back(PropertyGet(212, "data", T::String));
  m.push_back(PropertyGet(213, "error", T::String));
  return m;
}

// The letter-sending members share one parameter list, built by the two lambdas below.
Members Email() {
  // letter returns a fresh copy of the five shared parameters on each call, so every Method gets
  // its own vector.
  auto letter = [] {
    return std::vector<ParamInfo>{S("AToAddress"), S("AFromAddress"), S("ASubject"), S("ABody"),
                                  S("Attachments")};
  };
  // with takes its first list by value, appends more and returns it. with(letter(),
  // {S("AOutFile")}) gives six parameters with AOutFile last, and sendEmailManually ends up with
  // ten, the optional cc last.
  auto with = [](std::vector<ParamInfo> a, std::vector<ParamInfo> more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  return {
      Method(201, "isOnline", T::Bool),
      Method(202, "makeEmailFile", T::None, with(letter(), {S("AOutFile")})),
      Method(203, "sendEmail", T::None, letter()),
      Method(204, "sendEmailManually", T::String,
             with(letter(), {S("host"), S("port"), S("user"), S("pass"), OS("cc")})),
      Method(205, "sendEmailOutlook", T::None, letter()),
      Method(206, "gpgInstalled", T::Bool),
      Method(207, "cryptFor", T::None, {S("AInFile"), S("AOutFile"), S("AKeyId")}),
      Method(208, "decrypt", T::Bool, {S("AInFile"), S("AOutFile"), S("APass")}),
      Method(209, "copyFile", T::Bool, {S("ASrc"), S("ADest")}),
  };
}

// Four members, dispids 201 to 204. Only MakeHash has an optional parameter.
Members Signs() {
  return {
      Method(201, "MakeHash", T::String, {S("AFileName"), OS("AHashType")}),
      Method(202, "SignString", T::String, {S("AString"), S("AId")}),
      Method(203, "TestStringSignLocaly", T::Bool, {S("AString"), S("ASign"), S("AOpenKey")}),
      Method(204, "TestStringSignRemotly", T::Int, {S("AString"), S("ASign"), S("AC_URL")}),
  };
}

// backup and needBackup declare the same parameter list, built by masks.
Members Backups() {
  // A required destination directory and first mask, then three optional masks that default to "".
  // A fresh vector is built for each member.
  auto masks = [] {
    return std::vector<ParamInfo>{S("ADestinationDir"), S("AMask1"), OS("AMask2"), OS("AMask3"),
                                  OS("AMask4")};
  };
  return {
      Method(201, "backup", T::String, masks()),
      Method(202, "needBackup", T::Bool, masks()),
      Method(203, "extractFileFromZip", T::Bool, {S("AZipFile"), S("AFileName"), S("ADestination")}),
      Method(204, "getFilesInZip", T::Variant, {S("AZipFile")}),
  };
}

// Dispids 201 to 208 in one braced list. setVal takes seven parameters, naming form, cloneset,
// clone number, table, line and column before the value.
Members Storage() {
  return {
      Method(201, "loadForm", T::None, {S("AFormId"), S("AURL"), OB("AReverse", false)}),
      Method(202, "saveForm", T::None,
             {S("AFormId"), S("AURL"), S("AXMLHeader"), S("AXMLFooter"), OB("AReverse", false)}),
      Method(203, "deleteCloneset", T::None, {S("AFormId"), S("ACloneset")}),
      Method(204, "deleteTable", T::None, {S("AFormId"), S("ATableId")}),
      Method(205, "setVal", T::None,
             {S("AFormId"), S("ACloneset"), I("ACloneNo"), S("ATable"), I("ALine"), I("ACol"),
              S("AVal")}),
      Method(206, "changeCloneParam", T::None,
             {S("AFormId"), S("ACloneset"), I("ACloneNo"), S("AParamName"), S("AParamVal")}),
      Method(207, "clearForm", T::None, {S("AFormId")}),
      Method(208, "getURL", T::String, {S("AFormId")}),
  };
}

// Two methods in the braced list, then xmlHeader and xmlFooter at 203 and 204, appended by
// Property afterwards.
Members Transfer() {
  Members m{
      Method(201, "transfer", T::None,
             {S("AFormId"), S("ASrcFormFile"), S("ASrcDataFile"), S("ASrcPeriod"),
              S("ADestFormFile"), S("ADestDataFile"), S("ADestPeriod"), OB("AReverse", false),
              OS("AFilePlace")}),
      Method(202, "consolidate", T::None,
             {S("AFormId"), S("AFormFile"), S("APeriod"), S("ASrcDatas"), S("ADestData"),
              OB("AReverse", false), OS("AFilePlace")}),
  };
  Property(m, 203, "xmlHeader", T::String);
  Property(m, 204, "xmlFooter", T::String);
  return m;
}

// Starts empty because Tag and DataPath at 201 and 202 are properties, and Property can only
// append to an existing list. Methods are pushed between the Property calls so the list runs from
// 201 to 211 in order.
Members Formulas() {
  Members m;
  Property(m, 201, "Tag", T::Int);
  Property(m, 202, "DataPath", T::String);
  m.push_back(Method(203, "loadData", T::None, {S("AFormId"), S("APath"), OB("AReverse", false)}));
  // saveData's AReverse defaults to true, while loadData's defaults to false.
  m.push_back(Method(204, "saveData", T::None,
                     {S("AFormId"), S("APath"), OB("AReverse", true), OS("AXMLHeader"),
                      OS("AXMLFooter")}));
  m.push_back(Method(205, "calculate", T::None, {S("AForms"), OS("APart")}));
  m.push_back(Method(206, "dependsOn", T::String, {S("AForm"), OS("APart")}));
  m.push_back(Method(207, "getDependentCells", T::String,
                     {S("AForm"), S("ACloneset"), S("ATable"), I("ALine"), I("ACol")}));
  Property(m, 208, "FormFilePlace", T::String);
  Property(m, 209, "FormFiles", T::String);
  Property(m, 210, "Reverse", T::Bool);
  m.push_back(Method(211, "GetFormula", T::String,
                     {S("AForm"), S("ACloneset"), S("ATable"), I("ALine"), I("ACol")}));
  return m;
}

// ProgressCaption at 201 is a property, so it goes in first through Property. The methods from 202
// to 220 are built in a separate braced list.
Members Tests() {
  Members m;
  Property(m, 201, "ProgressCaption", T::String);
  Members rest{
      Method(202, "loadData", T::Bool, {S("AFormId"), S("APath"), OB("AReverse", false)}),
      Method(203, "loadTests", T::Bool, {S("AFileName")}),
      Method(204, "addTranslation", T::None,
             {S("AForm"), S("ACloneset"), S("ATable"), S("AToForm"), S("AToCloneset"),
              S("AToTable")}),
      Method(205, "enableErrors", T::None, {S("AForm"), S("APart"), S("ANos")}),
      Method(206, "addRanks", T::None,
             {S("AForm"), S("ACloneset"), S("ATable"), I("ACol"), S("AMap")}),
      Method(207, "addDefaultTable", T::None, {S("AForm"), S("ACloneset"), S("ATable")}),
      Method(208, "addDefaultCloneParam", T::None, {S("AForm"), S("ACloneset"), S("AParam")}),
      Method(209, "addWhen", T::None, {S("ACondition"), OI("AEnable", 1)}),
      Method(210, "setVariable", T::None, {S("AVarName"), S("AValue")}),
      Method(211, "clearTests", T::None, {I("AFlags")}),
      Method(212, "run", T::Bool, {OS("ATestsFile")}),
      Method(213, "printHTML", T::None, {S("AData")}),
      Method(214, "dependsOnForms", T::String),
      PropertyPut(215, "onMultytest", T::Dispatch),
      Method(216, "runMultyTests", T::None,
             {I("ACnt"), S("AForm"), S("APart"), S("ANos"), S("AFileName")}),
      PropertyPut(217, "onExternal", T::Dispatch),
      Method(218, "getActiveRels", T::String, {S("AFormsAndParts")}),
      Method(219, "setFindFunctionAlias", T::None, {S("Alias"), S("URL")}),
      Method(220, "getWhens", T::String),
  };
  // Appending rest after the property keeps the list in dispid order, from 201 to 220.
  m.insert(m.end(), rest.begin(), rest.end());
  return m;
}

// Properties and methods alternate in dispid order from 201 to 234, so each is appended in turn
// rather than written as one braced list.
Members Report() {
  Members m;
  Property(m, 201, "Left", T::Int);
  // edit and view take only optional parameters, so a call may pass none.
  m.push_back(Method(202, "edit", T::None, {OS("AFormId"), OS("ACloneParams")}));
  m.push_back(Method(203, "view", T::None, {OS("ACloneParams")}));
  Property(m, 204, "Top", T::Int);
  Property(m, 205, "Width", T::Int);
  Property(m, 206, "Height", T::Int);
  m.push_back(Method(207, "saveConfiguration", T::None, {S("ARegKey")}));
  m.push_back(Method(208, "loadConfiguration", T::None, {S("ARegKey")}));
  Property(m, 209, "FileName", T::String);
  Property(m, 210, "FilePlace", T::String);
  Property(m, 211, "Datas", T::String);
  Property(m, 212, "Reverse", T::Bool);
  m.push_back(Method(213, "close", T::Bool));
  Property(m, 214, "Caption", T::String);
  // This AddMenuItem belongs to the report interface and is separate from the browser's member of
  // the same name. It has its own six parameters and defaults.
  m.push_back(Method(215, "AddMenuItem", T::None,
                     {S("ACaption"), S("ACmd"), OS("AImage"), OB("ASaveBefore", true),
                      OB("ALoadAfter", true), OB("ASortAfter", false)}));
  // onMenuClicked, onPopupClicked, onAfterSave, Context and onClose are all declared with
  // PropertyPut alone and a Dispatch type, the same form Http uses for onData and onError.
  m.push_back(PropertyPut(216, "onMenuClicked", T::Dispatch));
  m.push_back(Method(217, "registerCoder", T::None,
                     {S("ACoderId"), S("ACoderFileName"), S("ACoderFilePlace")}));
  m.push_back(Method(218, "exportToExcel", T::None));
  m.push_back(Method(219, "registerPlainDict", T::None,
                     {S("ADictId"), S("ADictFileName"), S("ADictFilePlace")}));
  m.push_back(Method(220, "save", T::None, {OI("AData", 0)}));
  m.push_back(Method(221, "reload", T::None));
  // AddPopupMenuItem defaults ASaveBefore and ALoadAfter to false, where AddMenuItem defaults both
  // to true.
  m.push_back(Method(222, "AddPopupMenuItem", T::None,
                     {S("ACaption"), S("ACmd"), OI("AFlags", 0), OB("ASaveBefore", false),
                      OB("ALoadAfter", false)}));
  m.push_back(PropertyPut(223, "onPopupClicked", T::Dispatch));
  m.push_back(PropertyPut(224, "onAfterSave", T::Dispatch));
  m.push_back(PropertyPut(225, "Context", T::Dispatch));
  Property(m, 226, "XMLHeaders", T::String);
  Property(m, 227, "XMLFooters", T::String);
  m.push_back(Method(228, "MessageBox", T::Int, {S("AText"), OS("ACaption"), OI("AFlags", 0)}));
  m.push_back(PropertyPut(229, "onClose", T::Dispatch));
  m.push_back(Method(230, "batchExportToExcel", T::None,
                     {S("AFormFile"), S("ADatas"), OS("ASheet"), OS("AOutFile")}));
  m.push_back(Method(231, "defaultSort", T::None));
  m.push_back(Method(232, "setCondition", T::None, {S("ACondition"), OB("AEnable", true)}));
  Property(m, 233, "DataPlace", T::String);
  Property(m, 234, "DefaultPeriod", T::String);
  // Extensions of the published interface take dispids from 301 on, clear
  // of its own range, so that its members keep theirs.
  m.push_back(Method(301, "goToCell", T::Bool,
                     {S("AForm"), S("ACloneset"), I("AClone"), S("ATable"), I("ALine"), I("ACol")}));
  return m;
}

Members Printing() {
  Members m{
      Method(201, "addTask", T::None,
             {S("AFormFile"), S("AData"), OB("AReverse", true), OI("APageNo", 0),
              OB("AHideEmpty", true), OB("APageBreakBefore", true), OI("ATaskType", 0)}),
      Method(202, "print", T::None, {OS("ACaption")}),
  };
  // The margin and numbering properties are appended one at a time after the two methods of the
  // braced list, keeping dispids 203 to 209 in order.
  Property(m, 203, "leftMarginMM", T::Int);
  Property(m, 204, "topMarginMM", T::Int);
  Property(m, 205, "rightMarginMM", T::Int);
  Property(m, 206, "bottomMarginMM", T::Int);
  Property(m, 207, "numberOnFirstPage", T::Bool);
  Property(m, 208, "mirrowMargins", T::Bool);
  // pageNumbers is declared with T::Enum, but the enum it refers to is named only in the loop that
  // follows.
  Property(m, 209, "pageNumbers", T::Enum);
  // Sets the enum name on every member that Property added under dispid 209, and gives each of
  // their parameters the Enum type. The name must equal the enum Build registers, whose values run
  // from pnNone at 0 to pnBottomRight at 6. The loop runs before 210 onward are pushed, so it
  // scans only 201 to 209.
  for (MemberInfo& member : m)
    if (member.dispid == 209) {
      member.enumName = "PageNumbersPosition";
      for (ParamInfo& p : member.params) p.type = T::Enum;
    }
  m.push_back(Method(210, "pageSetup", T::None));
  m.push_back(Method(211, "saveConfiguration", T::None, {S("ARegistryKey")}));
  m.push_back(Method(212, "loadConfiguration", T::None, {S("ARegistryKey")}));
  m.push_back(Method(213, "ClearTasks", T::None));
  m.push_back(Method(214, "setCondition", T::None, {S("ACondition"), OB("AEnabled", true)}));
  return m;
}

// Three members, dispids 201 to 203: ProgressCaption, Execute and loadFile.
Members Compare() {
  Members m;
  Property(m, 201, "ProgressCaption", T::String);
  m.push_back(Method(202, "Execute", T::Bool, {S("AFileName")}));
  m.push_back(Method(203, "loadFile", T::None,
                     {S("AForm"), S("APart"), S("AFormFile"), S("ADataFile"), S("ADataFile2"),
                      OB("ARevere", false)}));
  return m;
}

// One row per creatable class: its name and GUID, the name and GUID of its dispatch interface, and
// the function that builds the member list. Holding a function pointer lets kEntries be a constant
// array, and the lists are built only when Build calls them.
struct Entry {
  const char* className;
  const char* classGuid;
  const char* interfaceName;
  const char* interfaceGuid;
  Members (*members)();
};

// In the order of the library's class list.
const Entry kEntries[] = {
    {"vexaReport", "{B4C2920C-4031-4631-8537-0115C33C0F9D}", "IvexaReport",
     "{ABC73EEA-C9B2-47F1-B7B9-6FD5ED1869F1}", Report},
    {"vexaTests", "{6B9EDB32-384B-40B8-BA57-16AB190FF173}", "IvexaTests",
     "{4C5DAE05-2B9E-4E1F-8F05-05F66677FFED}", Tests},
    {"vexaPrinting", "{6DD6C5FA-9460-46AA-A9F4-2F372AA25DFB}", "IvexaPrinting",
     "{EE04B5E2-9240-4AA5-8A35-3132586237D4}", Printing},
    {"vexaFormulas", "{5EA54694-28A3-4060-9E31-EB5C977AF72C}", "IvexaFormulas",
     "{3FC821BC-CEC7-4779-8D30-695518FA9090}", Formulas},
    {"vexaBackups", "{00B88F80-7F6B-409E-9471-F88F658E78BB}", "IvexaBackups",
     "{517A5DBB-3623-4F47-9EC4-A28A67DC1C98}", Backups},
    {"vexaTransfer", "{3EB84B28-D9D3-4A99-B62B-D35680932C50}", "IvexaTransfer",
     "{14446DEE-319A-4BA6-8328-832FB50723E0}", Transfer},
    {"vexaSigns", "{6FDF148D-6D2A-4AF5-8620-E15934DBED23}", "IvexaSigns",
     "{4ABC5336-0C0B-4002-AD77-2DFF147D7893}", Signs},
    {"vexaWindows", "{42E0C64B-FAD1-4736-86F9-0303D7E7D06A}", "IvexaWindows",
     "{A132CC68-7933-4497-A80D-429E6C0A99B5}", Windows},
    {"vexaFileSystem", "{BB4EDC4D-D3A3-459F-ABDA-3F8055A2BBDB}", "IvexaFileSystem",
     "{70CD9747-4040-4CA2-A28A-343C39F2E815}", FileSystem},
    {"vexaStorage", "{BB8E8C49-92FF-4750-B450-E517FA971856}", "IvexaStorage",
     "{51B5ACFE-C32E-441A-90AC-DB596AF50C74}", Storage},
    {"vexaEmail", "{3B23B454-DA97-4228-ABA0-740A58ED5330}", "IvexaEmail",
     "{B57B93A0-6410-4F6C-A994-B666D1D4D503}", Email},
    {"vexaHTTP", "{EAD33B1F-4A64-429F-99F4-C001AB02B0B3}", "IvexaHTTP",
     "{20243BEF-EF1A-4B3E-A949-DF2C7225717A}", Http},
    {"TVexaBrowser", "{C91BD9A3-25F2-41C1-94B3-EC8296CB838D}", "IVexaBrowser",
     "{C209A85C-F9F2-49F4-8BDE-C3EE9BDDAF4A}", Browser},
    {"VexaCompare", "{5D32C6AA-D61A-49A2-AFB5-8C8D68944C11}", "IVexaCompare",
     "{29687FE7-D9B6-442D-9146-ECC38A0A0A6D}", Compare},
};

// Assembles the library for VexaReportsLibrary. For each row of kEntries it builds the member
// list, wraps it in an InterfaceInfo and registers a class that points to it, so classes and
// interfaces are added in the same order and at matching positions.
TypeLibrary Build() {
  TypeLibrary lib;
  lib.name = kLibrary;
  lib.guid = "{CD0408EE-5A31-43CE-862B-6B76C3734B33}";
  lib.helpString = "vexaReports Library";
  lib.majorVersion = 1;
  lib.minorVersion = 0;
  lib.lcid = 1033;
  // Each class receives the same iface pointer that was pushed into lib.interfaces, so a row's
  // class and interface share one object.
  for (const Entry& e : kEntries) {
    // The interfaces live as long as the library: created once, never freed.
    auto* iface = new InterfaceInfo(
        Interface(e.interfaceName, e.interfaceGuid, e.className, e.members()));
    lib.interfaces.push_back(iface);
    lib.classes.push_back(Class(kLibrary, e.className, e.classGuid, iface));
  }
  // The enum that Printing names for pageNumbers. Both names are plain strings and must be kept
  // equal by hand.
  lib.enums.push_back({"PageNumbersPosition",
                       "{4FD3B66A-1E64-4171-82FE-F0E69FA1B658}",
                       {{"pnNone", 0},
                        {"pnTopLeft", 1},
                        {"pnTopCenter", 2},
                        {"pnTopRight", 3},
                        {"pnBottomLeft", 4},
                        {"pnBottomCenter", 5},
                        {"pnBottomRight", 6}}});
  return lib;
}

}  // namespace

// The first call runs Build. A function-local static is initialised once, even when threads call
// at the same time, and every later call returns the same object.
const TypeLibrary& VexaReportsLibrary() {
  // Never destroyed: the library and its interfaces serve every object until
  // the process ends, and objects may still ask for them while statics go.
  static const TypeLibrary& library = *new TypeLibrary(Build());
  return library;
}

}  // namespace vexa
