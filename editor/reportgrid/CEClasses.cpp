/*
 * Implements the process-wide dictionary registry as a vector of id/pointer pairs inside a
 * function-local static, guarded by one mutex. Every free function holds that lock for its whole
 * operation; FindDictionary's pointer form reuses the out-parameter form. TDictionaryRegistration
 * builds on register and the two-argument unregister, so a component that loses its id to another
 * dictionary never removes the newcomer.
 */
#include "editor/reportgrid/CEClasses.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "base/utf8.h"

namespace vexa {
namespace {

struct Entry {
  std::string id;
  IDictionary* dictionary;
};

struct Registry {
  std::mutex mutex;
  std::vector<Entry> entries;  // registration order; few entries, linear search

  // The search is linear and case-insensitive through SameText; registration replaces a match, so
  // each folded id has at most one entry.
  std::vector<Entry>::iterator Find(std::string_view id) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const Entry& e) { return SameText(e.id, id); });
  }
};

Registry& TheRegistry() {
  // A function-local static is created on first use, and C++ makes that initialisation
  // thread-safe.
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterDictionary(std::string_view id, IDictionary* dictionary) {
  if (!dictionary) throw std::invalid_argument("RegisterDictionary: no dictionary");
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.Find(id);
  if (it != r.entries.end()) {
    // The stored id takes the newest spelling, so RegisteredDictionaryIds reports the case of the
    // last registration.
    it->id = std::string(id);
    it->dictionary = dictionary;
  } else {
    r.entries.push_back({std::string(id), dictionary});
  }
}

void UnregisterDictionary(std::string_view id) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.Find(id);
  if (it != r.entries.end()) r.entries.erase(it);
}

void UnregisterDictionary(std::string_view id, const IDictionary* dictionary) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.Find(id);
  if (it != r.entries.end() && it->dictionary == dictionary) r.entries.erase(it);
}

bool FindDictionary(std::string_view id, IDictionary*& dictionary) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.Find(id);
  // The out-parameter is set to null on a miss, so callers never keep a stale pointer.
  dictionary = it != r.entries.end() ? it->dictionary : nullptr;
  return dictionary != nullptr;
}

IDictionary* FindDictionary(std::string_view id) {
  IDictionary* d = nullptr;
  FindDictionary(id, d);
  return d;
}

std::vector<std::string> RegisteredDictionaryIds() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> ids;
  for (const Entry& e : r.entries) ids.push_back(e.id);
  return ids;
}

TDictionaryRegistration::~TDictionaryRegistration() {
  // The two-argument form removes the entry only if it still names this dictionary.
  if (!id_.empty()) UnregisterDictionary(id_, dictionary_);
}

void TDictionaryRegistration::SetId(std::string_view id) {
  // The comparison is exact, so a change of case alone re-registers under the new spelling.
  if (id == id_) return;
  if (!id_.empty()) UnregisterDictionary(id_, dictionary_);
  id_ = std::string(id);
  if (!id_.empty()) RegisterDictionary(id_, dictionary_);
}

}  // namespace vexa
