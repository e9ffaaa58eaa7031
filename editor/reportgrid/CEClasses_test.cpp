/*
 * Tests the dictionary registry: ids that fold case, removal and lookup misses, a registration
 * that follows its id and leaves on destruction, and a replaced dictionary that leaves its
 * successor in place.
 */
#include "editor/reportgrid/CEClasses.h"

#include <gtest/gtest.h>

#include <memory>

namespace vexa {
namespace {

// A dictionary with one fixed entry, enough to tell instances apart.
class FixedDictionary : public IDictionary {
 public:
  // Every operation answers with the tag, so a returned pointer or a lookup result shows which
  // instance was found.
  explicit FixedDictionary(std::string tag) : tag_(std::move(tag)) {}
  bool Lookup(const std::string&, int, bool, TDictionaryRow& row, const std::string& value) override {
    if (value != tag_) return false;
    row = {tag_};
    return true;
  }
  bool SelectValue(const std::string&, int, std::string& value) override {
    value = tag_;
    return true;
  }
  void ListItems(const std::string&, int, std::vector<std::string>& items) override {
    items.push_back(tag_);
  }

 private:
  std::string tag_;
};

class RegistryTest : public ::testing::Test {
 protected:
  // The registry is process-wide, so each test removes every id; otherwise pointers to its
  // destroyed local dictionaries would leak into later tests.
  void TearDown() override {
    for (const std::string& id : RegisteredDictionaryIds()) UnregisterDictionary(id);
  }
};

TEST_F(RegistryTest, IdsDifferingOnlyInCaseShareOneEntry) {
  FixedDictionary first("1"), second("2");
  RegisterDictionary("Okved", &first);
  // Same id after case folding: this replaces the first entry instead of adding a second one.
  RegisterDictionary("OKVED", &second);
  EXPECT_EQ(RegisteredDictionaryIds().size(), 1u);
  IDictionary* found = nullptr;
  ASSERT_TRUE(FindDictionary("okved", found));
  EXPECT_EQ(found, &second);
  // Cyrillic ids fold too.
  RegisterDictionary("Справочник", &first);
  EXPECT_EQ(FindDictionary("СПРАВОЧНИК"), &first);
}

TEST_F(RegistryTest, UnregisterAndMissingIds) {
  FixedDictionary d("x");
  RegisterDictionary("a", &d);
  RegisterDictionary("b", &d);
  UnregisterDictionary("A");
  // Preset to a non-null value so the test can show that a miss clears it.
  IDictionary* found = &d;
  EXPECT_FALSE(FindDictionary("a", found));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(FindDictionary("b"), &d);
  UnregisterDictionary("never-registered");  // no effect, no error
  EXPECT_EQ(RegisteredDictionaryIds(), std::vector<std::string>{"b"});
  EXPECT_THROW(RegisterDictionary("c", nullptr), std::invalid_argument);
}

TEST_F(RegistryTest, RegistrationFollowsIdAndLeavesOnDestruction) {
  FixedDictionary d("x");
  auto reg = std::make_unique<TDictionaryRegistration>(&d);
  // An empty id registers nothing.
  reg->SetId("");
  EXPECT_TRUE(RegisteredDictionaryIds().empty());
  reg->SetId("first");
  EXPECT_EQ(FindDictionary("first"), &d);
  reg->SetId("second");
  EXPECT_EQ(FindDictionary("first"), nullptr);
  EXPECT_EQ(FindDictionary("second"), &d);
  reg.reset();
  EXPECT_EQ(FindDictionary("second"), nullptr);
}

TEST_F(RegistryTest, ReplacedDictionaryDoesNotRemoveItsSuccessor) {
  FixedDictionary older("old"), newer("new");
  auto reg = std::make_unique<TDictionaryRegistration>(&older);
  reg->SetId("codes");
  // A different dictionary takes the id under another case; the older registration's destructor
  // then finds the entry no longer names it and leaves it.
  RegisterDictionary("CODES", &newer);
  reg.reset();  // the older component goes away
  ASSERT_EQ(FindDictionary("codes"), &newer);
  TDictionaryRow row;
  EXPECT_TRUE(FindDictionary("codes")->Lookup("codes", 1, false, row, "new"));
}

}  // namespace
}  // namespace vexa
