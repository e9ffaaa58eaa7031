#pragma once
// The operations of the six kinds: parameters in server order with their
// types and the defaults of both callers, the result, and which caller
// offers the operation. The host (native messaging) fills omitted request
// fields with its defaults and requires the parameters that have none; the
// plug-in fills missing positional arguments with its own defaults and
// requires nothing. The two sets of defaults differ on purpose (validate,
// destIsDir, the title of selectCertificate).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cryptobridge/common/crypto_kinds.h"
#include "frame/variant.h"

namespace vexa::crypto {

enum class ParamType { String, Bool, Int };
enum class ResultKind { Text, Bool, None };
enum class Caller { Host, Plugin };

struct ParamSpec {
  const char* name;
  ParamType type;
  const char* hostDefault;    // null: the host requires the parameter
  const char* pluginDefault;  // text of the default, converted to `type`
};

struct OperationSpec {
  CryptoKind kind;
  int slot;            // position in the server's interface table
  const char* name;    // as requests and scripts call it
  std::vector<ParamSpec> params;
  ResultKind result;
  bool host;           // offered by the native-messaging host
  bool plugin;         // offered by the plug-in
};

const std::vector<OperationSpec>& CryptoOperations();
// The operation `name` (exact case) of `kind` that `caller` offers, or null.
const OperationSpec* FindOperation(CryptoKind kind, std::string_view name, Caller caller);
// The operations of `kind` that `caller` offers, in slot order.
std::vector<const OperationSpec*> OperationsOf(CryptoKind kind, Caller caller);

// The default of a parameter for a caller, converted to its type.
Variant DefaultValue(const ParamSpec& param, Caller caller);

// Arguments for the host: `field(name)` gives a request's value or nothing.
// Omitted optional parameters take the host defaults; `missing` lists the
// required ones absent, in declaration order.
struct HostArgs {
  std::vector<Variant> values;
  std::vector<std::string> missing;
};
HostArgs PrepareHostArgs(const OperationSpec& op,
                         const std::function<std::optional<Variant>(std::string_view)>& field);
// Arguments for the plug-in: argument i where given, else the plug-in
// default; extra arguments are ignored.
std::vector<Variant> PreparePluginArgs(const OperationSpec& op, const std::vector<Variant>& given);

// "Values not found: " followed by " name" for each missing name.
std::string ValuesNotFoundText(const std::vector<std::string>& missing);

}  // namespace vexa::crypto
