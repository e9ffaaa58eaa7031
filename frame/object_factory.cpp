#include "frame/object_factory.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "base/utf8.h"
#include "frame/plugins.h"

namespace vexa {

namespace {

struct FactoryState {
  std::map<std::string, ObjectMaker> makers;  // by the canonical name
  std::function<std::string()> startAddress;
};

FactoryState& State() {
  static FactoryState state;
  return state;
}

// The canonical spelling of a built-in name, or nullptr.
const std::string* BuiltinName(std::string_view name) {
  for (const std::string& n : BuiltinClassNames())
    if (SameText(n, name)) return &n;
  return nullptr;
}

ObjectRef MakeBuiltin(const std::string& name) {
  auto it = State().makers.find(name);
  if (it == State().makers.end()) return nullptr;
  try {
    return it->second();
  } catch (const AutomationError&) {
    throw;
  } catch (const ComError& e) {
    throw AutomationError(e.Code(), e.what(), "vexaReports." + name, "I" + name);
  } catch (const std::exception& e) {
    throw AutomationError(kEUnexpected, e.what(), "vexaReports." + name, "I" + name);
  }
}

void PresetTestsObject(AutomationObject& tests) {
  const auto& provider = State().startAddress;
  std::string base = ApplicationBase(provider ? provider() : std::string());
  Invoke(tests, "setFindFunctionAlias", {Variant(""), Variant(base)});
}

}  // namespace

const std::vector<std::string>& BuiltinClassNames() {
  static const std::vector<std::string> names = {
      "vexaWindows", "vexaFileSystem", "vexaReport",  "vexaTests",   "vexaFormulas",
      "vexaTransfer", "vexaEmail",     "vexaHTTP",    "vexaBackups", "vexaPrinting",
      "vexaSigns",   "vexaStorage",    "FileSystemObject"};
  return names;
}

void RegisterAutomationClass(std::string_view className, ObjectMaker maker) {
  const std::string* name = BuiltinName(className);
  if (!name || *name == "FileSystemObject")
    throw std::logic_error("not a built-in automation class: " + std::string(className));
  if (maker)
    State().makers[*name] = std::move(maker);
  else
    State().makers.erase(*name);
}

bool IsAutomationClassRegistered(std::string_view className) {
  const std::string* name = BuiltinName(className);
  return name && State().makers.count(*name) != 0;
}

namespace {
// Never destroyed, so that the objects it holds live as long as the process.
std::vector<ObjectRef>& ProgramHeldObjects() {
  static auto* held = new std::vector<ObjectRef>;
  return *held;
}
}  // namespace

Variant CreateAutomationObject(std::string_view className) {
  ObjectRef object;
  const std::string* name = BuiltinName(className);
  if (name && *name != "FileSystemObject") {
    object = MakeBuiltin(*name);
    // A report object and its window stay until the program ends, whatever
    // the scripts release: the program holds one reference of its own.
    if (object && *name == "vexaReport") ProgramHeldObjects().push_back(object);
    if (object && *name == "vexaTests") PresetTestsObject(*object);
    // A built-in name is never served by a plug-in, even while its class is
    // not available.
    return object ? Variant(object) : Variant::Null();
  }
  // No script runtime on this platform: "FileSystemObject" goes on to the
  // plug-ins like any other name.
  if (!className.empty()) object = CreatePluginAutomationObject(className);
  return object ? Variant(object) : Variant::Null();
}

void SetStartAddressProvider(std::function<std::string()> provider) {
  State().startAddress = std::move(provider);
}

std::string ApplicationBase(std::string_view startAddress) {
  size_t container = startAddress.find("::/");
  if (container != std::string::npos) return std::string(startAddress.substr(0, container + 3));
  size_t slash = startAddress.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string() : std::string(startAddress.substr(0, slash + 1));
}

bool IsRegistrationSwitch(std::string_view argument) {
  if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) return false;
  std::string_view word = argument.substr(1);
  return SameText(word, "REGSERVER") || SameText(word, "UNREGSERVER");
}

}  // namespace vexa
