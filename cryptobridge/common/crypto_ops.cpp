/*
 * Holds the one table of crypto operations and the helpers that read it. Each row gives a kind,
 * its slot in the server interface, its parameters with host and plug-in defaults, its result kind
 * and which callers offer it. FindOperation and OperationsOf filter rows by kind and caller.
 * PrepareHostArgs fills named request fields in declaration order, using host defaults and
 * recording required names that are absent; PreparePluginArgs pads positional arguments with
 * plug-in defaults. DefaultValue converts the chosen default text to the parameter's type, and
 * ValuesNotFoundText formats the missing names.
 */
#include "cryptobridge/common/crypto_ops.h"

namespace vexa::crypto {

namespace {

// One-letter aliases keep the table rows short; they are visible only inside this unnamed
// namespace.
constexpr ParamType S = ParamType::String;
constexpr ParamType B = ParamType::Bool;
constexpr ParamType I = ParamType::Int;
constexpr ResultKind kText = ResultKind::Text;
constexpr ResultKind kNone = ResultKind::None;

// A parameter both callers know: required by the host, empty in the plug-in.
ParamSpec Req(const char* name, ParamType type = S) {
  // hostDefault is null, so PrepareHostArgs lists the name as missing when a request omits it. The
  // plug-in default text is "" for a string, "false" for a Bool and "0" for an Int, which
  // DefaultValue turns into "", false or 0.
  return {name, type, nullptr, type == S ? "" : (type == B ? "false" : "0")};
}
// Either caller may omit the parameter, and each gets its own default text, converted later by
// DefaultValue; for example copyFiles destIsDir is "false" for the host but "true" for the
// plug-in.
ParamSpec Opt(const char* name, ParamType type, const char* hostDefault, const char* pluginDefault) {
  return {name, type, hostDefault, pluginDefault};
}
// Empty text for both callers, so a host request may leave the field out.
ParamSpec OptEmpty(const char* name) { return {name, S, "", ""}; }

// Covers most rows: the operation is offered to both the host and the plug-in, and it returns text
// unless a result kind is given.
OperationSpec Both(CryptoKind k, int slot, const char* name, std::vector<ParamSpec> params,
                   ResultKind result = kText) {
  return {k, slot, name, std::move(params), result, true, true};
}

}  // namespace

// The table is built once, on the first call, as a function-local static, so pointers from
// FindOperation and OperationsOf stay valid for the rest of the program. Rows of one kind are
// listed with slots 7, 8, 9 and so on, so table order is slot order.
const std::vector<OperationSpec>& CryptoOperations() {
  using K = CryptoKind;
  static const std::vector<OperationSpec> ops = {
      Both(K::Signer, 7, "signFile",
           {Req("filePath"), Req("sigFilePath"), Req("signer"), Opt("validate", B, "true", "false"),
            OptEmpty("tssUrl")}),
      Both(K::Signer, 8, "getMyCertificates",
           {OptEmpty("keyUsageIds"), Opt("namesOnly", B, "false", "false")}),
      Both(K::Signer, 9, "hashFile", {Req("fileName"), OptEmpty("addInfo")}),
      {K::Signer, 10, "signFileWithPfx",
       {OptEmpty("filePath"), OptEmpty("sigFilePath"), OptEmpty("pfxFilePath"), OptEmpty("pfxPassword")},
       kText, false, true},
      Both(K::Signer, 11, "selectCertificate",
           {Opt("title", S, "Выберите сертификат ключа ЭП", ""), OptEmpty("text"), OptEmpty("keyUsageIds")}),
      Both(K::Signer, 12, "getCertsList", {OptEmpty("keyUsageIds")}),
      Both(K::Signer, 13, "signURI",
           {Req("URI"), Req("signURI"), Req("signer"), Opt("validate", B, "true", "false"),
            OptEmpty("URIHeaders"), OptEmpty("signURIHeaders"), OptEmpty("tssUrl")},
           kNone),
      Both(K::Signer, 14, "getAllCerts",
           {OptEmpty("keyUsageIds"), Opt("mustHaveSecret", B, "false", "false")}),
      Both(K::Signer, 15, "putTimeStamp",
           {Req("signFile"), Req("tssUrl"), Opt("secondary", B, "false", "false"), OptEmpty("destSignFile")}),

      Both(K::Checker, 7, "testSign",
           {Req("filePath"), Req("sigFilePath"), OptEmpty("keyUsageIds"),
            Opt("testRevocations", B, "true", "true"), Opt("testRoot", B, "true", "true")}),
      Both(K::Checker, 8, "extractSignerName",
           {Req("sigFilePath"), Opt("nameOnly", B, "false", "false"), Opt("certIndex", I, "0", "0")}),
      {K::Checker, 9, "Get_tslFilePath", {}, kText, false, true},
      {K::Checker, 10, "Set_tslFilePath", {OptEmpty("value")}, kNone, false, true},
      {K::Checker, 11, "Get_crossCertsFilePath", {}, kText, false, true},
      {K::Checker, 12, "Set_crossCertsFilePath", {OptEmpty("value")}, kNone, false, true},
      {K::Checker, 13, "extractSignerUID", {Req("sigFilePath"), Opt("certIndex", I, "0", "0")}, kText, true,
       false},

      Both(K::Zipfile, 7, "extract", {Req("zipFilePath"), Req("filesMask"), Req("destDir")}),
      Both(K::Zipfile, 8, "compress", {Req("srcDir"), Req("filesMask"), Req("zipFilePath")}),

      Both(K::Helper, 7, "tempFolder", {OptEmpty("subFolder")}),
      Both(K::Helper, 8, "createDirTree", {Req("dirPath")}),
      Both(K::Helper, 9, "removeDirTree", {Req("dirPath")}),
      Both(K::Helper, 10, "copyFiles",
           {Req("srcFileMask"), Req("destPath"), Opt("destIsDir", B, "false", "true")}),
      Both(K::Helper, 11, "copyDirs", {Req("srcDirsMask"), Req("destDir")}),
      Both(K::Helper, 12, "regGetValue", {Req("key"), Req("name"), OptEmpty("default")}),
      Both(K::Helper, 13, "regSetValue", {Req("key"), Req("name"), Req("value")}, kNone),
      Both(K::Helper, 14, "packCertsInStorage", {Req("storageName"), Req("fileMask")}, kNone),
      Both(K::Helper, 15, "getString", {Req("path")}),
      Both(K::Helper, 16, "putString", {Req("string"), Req("path")}, kNone),
      Both(K::Helper, 17, "fileExists", {Req("path")}, ResultKind::Bool),
      Both(K::Helper, 18, "copyURI", {Req("src"), Req("dest")}, kNone),

      Both(K::Cryptor, 7, "crypt", {Req("srcFile"), Req("cryptedFile"), Req("certIds")}),
      Both(K::Cryptor, 8, "decrypt", {Req("cryptedFile"), Req("destFile"), OptEmpty("certId")}),

      Both(K::Enroll, 7, "createCSR", {Req("subject"), Opt("length", I, "1024", "1024")}),
      Both(K::Enroll, 8, "installCert", {Req("pem")}),
  };
  return ops;
}

// A linear scan; the name must match exactly, case included. The first row matching the kind, the
// name and the caller's flag wins. For example, signFileWithPfx has host false, so a host lookup
// returns null while a plug-in lookup finds slot 10.
const OperationSpec* FindOperation(CryptoKind kind, std::string_view name, Caller caller) {
  for (const OperationSpec& op : CryptoOperations())
    if (op.kind == kind && name == op.name && (caller == Caller::Host ? op.host : op.plugin)) return &op;
  return nullptr;
}

// Keeps table order, which is slot order within a kind; the vector is empty when the caller offers
// nothing of that kind.
std::vector<const OperationSpec*> OperationsOf(CryptoKind kind, Caller caller) {
  std::vector<const OperationSpec*> out;
  for (const OperationSpec& op : CryptoOperations())
    if (op.kind == kind && (caller == Caller::Host ? op.host : op.plugin)) out.push_back(&op);
  return out;
}

Variant DefaultValue(const ParamSpec& param, Caller caller) {
  // A null default text is read as empty before conversion.
  const char* text = caller == Caller::Host ? param.hostDefault : param.pluginDefault;
  Variant v(text ? text : "");
  switch (param.type) {
    case ParamType::String: return v;
    case ParamType::Bool: return Variant(v.ToBool());
    case ParamType::Int: return Variant(v.ToInt());
  }
  // Reached only when type holds none of the three enumerators; the text is then returned
  // unconverted.
  return v;
}

// Walks the parameters in declaration order, so values lines up with the server's argument
// positions. A field that is present wins, even when empty. An absent field takes the host default
// if there is one. Otherwise its name goes to missing. Example: signFile given only filePath,
// sigFilePath and signer gets validate true and an empty tssUrl, with nothing missing.
HostArgs PrepareHostArgs(const OperationSpec& op,
                         const std::function<std::optional<Variant>(std::string_view)>& field) {
  HostArgs out;
  for (const ParamSpec& p : op.params) {
    std::optional<Variant> v = field(p.name);
    if (v) {
      out.values.push_back(std::move(*v));
    } else if (p.hostDefault) {
      out.values.push_back(DefaultValue(p, Caller::Host));
    } else {
      out.missing.emplace_back(p.name);
      // The empty placeholder keeps values as long as params even when a name is missing, so
      // callers must check missing before calling the server.
      out.values.emplace_back();
    }
  }
  return out;
}

// The result always has exactly params.size() entries: extra given arguments are dropped, and a
// short list is padded with plug-in defaults. Example: signFile given three values gets validate
// false and an empty tssUrl.
std::vector<Variant> PreparePluginArgs(const OperationSpec& op, const std::vector<Variant>& given) {
  std::vector<Variant> out;
  for (size_t i = 0; i < op.params.size(); ++i)
    out.push_back(i < given.size() ? given[i] : DefaultValue(op.params[i], Caller::Plugin));
  return out;
}

std::string ValuesNotFoundText(const std::vector<std::string>& missing) {
  std::string text = "Values not found: ";
  // Each name gets a leading space, so two spaces follow the colon. For {"filePath","signer"} this
  // gives "Values not found:  filePath signer", and an empty list leaves only the prefix.
  for (const std::string& name : missing) text += " " + name;
  return text;
}

}  // namespace vexa::crypto
