#pragma once
// The dictionary interface that report cells of the list and edit kinds take
// their values from, and the process-wide registry in which dictionaries are
// found by id.
//
// Threads: dictionaries and the registry are used from the user-interface
// thread; the registry is guarded by a mutex all the same, so a dictionary
// that registers itself from another thread cannot corrupt it.
//
// Ownership: the registry never owns a dictionary. A dictionary must leave the
// registry before it is destroyed; `TDictionaryRegistration` does that for a
// component that registers itself under an id.

#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// A row of a dictionary: its fields, field 1 first (index 0).
using TDictionaryRow = std::vector<std::string>;

// Every dictionary kind (coders, plain and HTML dictionaries, the report
// grid's own value lists) implements these three operations. `name` is the
// name under which the caller asked for the dictionary; field numbers are
// 1-based. An operation may throw (for example a conversion error of a coder
// file); the report grid then treats the lookup as failed.
class IDictionary {
 public:
  virtual ~IDictionary() = default;

  // Finds the entry whose field `keyField` matches `value` and puts its fields
  // into `row`. `allowQuery` is true when the caller maps a typed value (the
  // dictionary may ask the user to choose), false when it only re-tests a
  // value it shows. Returns whether the value was found.
  virtual bool Lookup(const std::string& name, int keyField, bool allowQuery, TDictionaryRow& row,
                      const std::string& value) = 0;

  // Lets the user pick a value. `value` holds the current value on entry and
  // the chosen one on return; `reserved` is read by no dictionary. Returns
  // whether a value was chosen.
  virtual bool SelectValue(const std::string& name, int reserved, std::string& value) = 0;

  // Fills `items` with field `field` of every entry (-1: the whole entry as
  // one text, where the dictionary has such a form).
  virtual void ListItems(const std::string& name, int field, std::vector<std::string>& items) = 0;
};

// Registers `dictionary` under `id` (ids compare without regard to case). An
// entry with an equal id is replaced; otherwise the entry is appended. A null
// dictionary is refused with std::invalid_argument.
void RegisterDictionary(std::string_view id, IDictionary* dictionary);

// Removes the entry of `id`, if any.
void UnregisterDictionary(std::string_view id);

// Removes the entry of `id` only while it still names `dictionary`, so that a
// dictionary that was replaced under its id does not remove its successor.
void UnregisterDictionary(std::string_view id, const IDictionary* dictionary);

// The dictionary registered under `id`; found tells whether there is one.
bool FindDictionary(std::string_view id, IDictionary*& dictionary);
IDictionary* FindDictionary(std::string_view id);

// Ids of the registered dictionaries in registration order (for diagnostics
// and tests).
std::vector<std::string> RegisteredDictionaryIds();

// Keeps one dictionary registered under an id that may change, the way a
// dictionary component does with its `CoderId`: setting a new id leaves the
// old one and joins the new one (an empty id is not registered); destruction
// leaves the registry. Not copyable.
class TDictionaryRegistration {
 public:
  explicit TDictionaryRegistration(IDictionary* dictionary) : dictionary_(dictionary) {}
  ~TDictionaryRegistration();
  TDictionaryRegistration(const TDictionaryRegistration&) = delete;
  TDictionaryRegistration& operator=(const TDictionaryRegistration&) = delete;

  // Does nothing when `id` equals the current id exactly.
  void SetId(std::string_view id);
  const std::string& Id() const { return id_; }

 private:
  IDictionary* dictionary_;
  std::string id_;
};

}  // namespace vexa
