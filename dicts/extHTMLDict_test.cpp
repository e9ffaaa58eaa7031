/*
 * Tests the HTML dictionary against a fake page that records each request and answers through a
 * replaceable function. The tests check the flags each kind of request must carry, the remembered
 * answer, not-found answers and the switch-off after an echoed request.
 */
#include "dicts/extHTMLDict.h"

#include <gtest/gtest.h>

#include <functional>

namespace vexa {
namespace {

// A page that answers from a script of answers and counts the requests.
struct FakePage : IPageWindows {
  std::vector<std::string> requests;
  std::function<std::string(const std::string&)> answer;
  std::string OpenPage(const std::string& address, const std::string& request, int flags) override {
    EXPECT_EQ(address, "file:///dicts/okato.htm");
    // A request starting with "edit," must come with shown, awaited, placement-keeping flags;
    // every other request only waits.
    const bool edit = request.rfind("edit,", 0) == 0;
    EXPECT_EQ(flags, edit ? (pwWait | pwShow | pwRememberPlacement) : pwWait) << request;
    requests.push_back(request);
    return answer(request);
  }
};

TEST(ExtHTMLDict, MultiFieldChoiceIsRememberedForLookup) {
  FakePage page;
  TExtHTMLDict d;
  d.SetPages(&page);
  d.URI = "file:///dicts/okato.htm";
  page.answer = [](const std::string&) { return "45\tМосква\tгород"; };
  std::string value = "40";
  // Choosing "40" sends "edit,40", and the value becomes the first field, "45".
  ASSERT_TRUE(d.SelectValue("okato", 0, value));
  EXPECT_EQ(value, "45");
  EXPECT_EQ(page.requests, (std::vector<std::string>{"edit,40"}));
  TDictionaryRow row{"old"};
  // Looking up "45" right after choosing it is answered from the remembered fields, so the request
  // count stays at one.
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "45"));
  EXPECT_EQ(row, (TDictionaryRow{"45", "Москва", "город"}));
  EXPECT_EQ(page.requests.size(), 1u) << "the remembered value is not asked again";
  // A single-field answer replaces the remembered fields too.
  page.answer = [](const std::string&) { return "46"; };
  ASSERT_TRUE(d.SelectValue("okato", 0, value));
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "46"));
  EXPECT_EQ(row, (TDictionaryRow{"46"}));
}

TEST(ExtHTMLDict, VerifyAnswers) {
  FakePage page;
  TExtHTMLDict d;
  d.SetPages(&page);
  d.URI = "file:///dicts/okato.htm";
  page.answer = [](const std::string& r) { return r == "verify,45" ? std::string("45\tМосква") : std::string(); };
  TDictionaryRow row;
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "45"));
  EXPECT_EQ(row, (TDictionaryRow{"45", "Москва"}));
  row = {"kept"};
  // The page answers "" for "verify,99", so Lookup fails and keeps what "45" left remembered.
  EXPECT_FALSE(d.Lookup("okato", 1, true, row, "99")) << "an empty answer: not found";
  EXPECT_EQ(d.LastValue(), "45") << "a value not found leaves what was remembered";
  EXPECT_EQ(d.LastFields(), (std::vector<std::string>{"45", "Москва"}));
  // With allowQuery false, a new value passes as found and nothing is sent.
  EXPECT_TRUE(d.Lookup("okato", 1, false, row, "98")) << "without a query nothing is asked";
  EXPECT_EQ(page.requests, (std::vector<std::string>{"verify,45", "verify,99"}));
}

TEST(ExtHTMLDict, APageThatDoesNotAnswerIsNotAskedAgain) {
  FakePage page;
  TExtHTMLDict d;
  d.SetPages(&page);
  d.URI = "file:///dicts/okato.htm";
  // Echoing the request is how a page that gave no answer looks.
  page.answer = [](const std::string& r) { return r; };  // closes without touching the data string
  TDictionaryRow row{"kept"};
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "45"));
  EXPECT_TRUE(d.NoAnswer());
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "46"));
  EXPECT_TRUE(d.Lookup("okato", 1, true, row, "47"));
  EXPECT_EQ(row, (TDictionaryRow{"kept"}));
  EXPECT_EQ(page.requests.size(), 1u);
  std::string value = "45";
  // SelectValue also stops at the echo and leaves the value as it was.
  EXPECT_FALSE(d.SelectValue("okato", 0, value)) << "an edit without an answer chooses nothing";
  EXPECT_EQ(value, "45");
}

}  // namespace
}  // namespace vexa
