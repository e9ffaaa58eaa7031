/*
 * Tests the coder model from loading through composing, verifying and showing, then the TVexaCoder
 * component's lookup, registration and dialog-driven selection. Coders come from files in the test
 * data folder or from inline XML fed through a string stream. Choose searches a parameter's active
 * options, so each test shows a code before choosing. State that outlives a single test lives in
 * the dictionary registry and the coder dialog hook; the selection test installs that hook and
 * removes it.
 */
#include "dicts/VexaCoder.h"

#include <gtest/gtest.h>

#include "base/stream.h"
#include "dicts/dict_errors.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

const std::string kDir = vexa::testing::TestDataDir() + "/dicts";

void LoadText(TCoder& coder, const std::string& xml) {
  TStringStream s(xml);
  coder.LoadFrom(s, "test.xml");
}

TParam& ParamOf(TCoder& coder, const std::string& caption) {
  for (auto& b : coder.blocks)
    for (auto& p : b->params)
      if (p->caption == caption) return *p;
  // Throwing ends the test as a failure naming the missing caption, instead of returning a
  // reference to nothing.
  throw std::runtime_error("no parameter " + caption);
}

// Picks the option of `value` among the parameter's active options.
void Choose(TCoder& coder, const std::string& param, const std::string& value) {
  TParam& p = ParamOf(coder, param);
  // The loop index counts active options, which is the index ChooseOption takes, not a place in
  // options.
  for (size_t i = 0; i < p.activeOptions.size(); ++i)
    if (p.activeOptions[i]->value == value) return coder.ChooseOption(p, static_cast<int>(i));
  // FAIL returns from this helper only; the calling test goes on with the code unchanged by this
  // call.
  FAIL() << value << " is not an active option of " << param;
}

// okved.xml holds two blocks: the first has four parameters and two always elements, and the
// second is switched on by TRADE. The last check covers list splitting.
TEST(Coder, LoadsTheFileModel) {
  TCoder c;
  ASSERT_TRUE(c.Load(kDir, "okved.xml"));
  EXPECT_EQ(c.caption, "Код деятельности");
  EXPECT_EQ(c.minLength, 6);
  ASSERT_EQ(c.blocks.size(), 2u);
  const TBlock& b = *c.blocks[0];
  ASSERT_EQ(b.params.size(), 4u);
  EXPECT_EQ(b.params[0]->options[1]->Caption(), "2. Услуги");
  EXPECT_EQ(b.params[0]->options[1]->defines, (std::vector<std::string>{"SERV", "PAID"}));
  EXPECT_EQ(b.params[1]->positions, (std::vector<int>{2, 3}));
  EXPECT_EQ(b.always.size(), 2u);
  EXPECT_EQ(c.blocks[1]->conditions, (std::vector<std::string>{"TRADE"}));
  // Leading, trailing and doubled commas give no items, while the spaces beside b and c are kept.
  EXPECT_EQ(SplitCoderList(",a,,b ,, c,"), (std::vector<std::string>{"a", "b ", " c"}));
}

TEST(Coder, NoBlocksComposesZerosAndAcceptsAnything) {
  TCoder c;
  // An empty place opens the name as an address; with no blocks the code is just zeros, and no
  // character is ever checked.
  ASSERT_TRUE(c.Load("", kDir + "/no_blocks.xml"));
  EXPECT_EQ(c.ComposeCode(), "0000");
  for (const char* code : {"", "1", "zzzzzzzz"}) EXPECT_TRUE(c.VerifyCode(code)) << code;
}

TEST(Coder, MissingFileLeavesItEmpty) {
  TCoder c;
  ASSERT_TRUE(c.Load(kDir, "okved.xml"));
  // The failed load discards the model loaded before it, and an empty coder accepts any code.
  EXPECT_FALSE(c.Load(kDir, "absent.xml"));
  EXPECT_TRUE(c.blocks.empty());
  EXPECT_TRUE(c.VerifyCode("anything"));
}

TEST(Coder, ComposingByChoices) {
  TCoder c;
  ASSERT_TRUE(c.Load(kDir, "okved.xml"));
  c.ShowCode("");
  Choose(c, "Вид", "1");
  // The always group at 4: "7" is its only active member; sub-kind and
  // channel have no value yet and write nothing.
  EXPECT_EQ(c.code, "100700");
  EXPECT_TRUE(c.IsDefined("trade")) << "the defined set ignores case";
  Choose(c, "Подвид торговли", "02");
  Choose(c, "Канал", "МГ");
  // The code is six characters: 1, 02, 7 and МГ. Lengths count characters, so the two Cyrillic
  // letters fill positions 5 and 6 though UTF-8 stores them in more bytes.
  EXPECT_EQ(c.code, "1027МГ");
  EXPECT_TRUE(c.VerifyCode(c.code));

  // Switching the kind swaps the defines: the services sub-kind becomes the
  // visible one (writing what it read from the code, "02"), the trade one
  // stops writing, "9" wins the group at 4, and the channel block no longer
  // applies.
  c.ShowCode(c.code);
  Choose(c, "Вид", "2");
  EXPECT_FALSE(c.IsDefined("TRADE"));
  EXPECT_TRUE(c.IsDefined("PAID"));
  EXPECT_EQ(c.code, "202900");
  EXPECT_EQ(ParamOf(c, "Подвид услуг").index, -1) << "02 is no services sub-kind";
  Choose(c, "Подвид услуг", "20");
  EXPECT_EQ(c.code, "220900");
  const TParam& trade = ParamOf(c, "Подвид торговли");
  const TParam& serv = ParamOf(c, "Подвид услуг");
  EXPECT_FALSE(trade.IsVisible());
  EXPECT_TRUE(serv.IsVisible());
  EXPECT_EQ(serv.activeOptions.size(), 2u) << "an option whose condition is undefined is not offered";
}

TEST(Coder, ComposingSkipsShortValuesAndCodesTooShort) {
  TCoder c;
  LoadText(c, R"(<coder minlength="3"><block>
      <param caption="A" positions="1,2"><option value="1" caption="short"/><option value="22" caption="ok"/></param>
      <param caption="B" positions="3,4"><option value="34" caption="beyond the code"/></param>
      <always positions="3" value="7"/>
      <always positions="3" value="8" conditions="nothing"/>
    </block></coder>)");
  // Minlength 3 gives 000. The value 1 cannot fill A's two positions, and the unconditioned always
  // element writes 7 because its rival's condition is never defined. Later, B reaches position 4
  // and writes nothing.
  c.ShowCode("");
  Choose(c, "A", "1");
  EXPECT_EQ(c.code, "007") << "a value shorter than its positions changes nothing";
  Choose(c, "A", "22");
  Choose(c, "B", "34");
  EXPECT_EQ(c.code, "227") << "B's last position lies beyond the code";
}

TEST(Coder, Verifying) {
  TCoder c;
  ASSERT_TRUE(c.Load(kDir, "okved.xml"));
  const std::pair<const char*, bool> cases[] = {
      {"1027МГ", true},
      {"1017ИН", true},
      {"1027МГ-лишнее", true},  // characters beyond the positions are not checked
      {"102700", false},        // channel matches no option
      {"1037МГ", false},        // sub-kind 03 does not exist
      {"1025МГ", false},        // the always value 7 is checked in place of the hidden parameter
      {"2109МГ", false},        // the channel block's condition does not hold: every code fails
      {"3027МГ", false},
      {"10", false},
      {"", false},
  };
  // VerifyCode clears the defined set first, so each case is judged alone, whatever the previous
  // one defined.
  for (const auto& [code, valid] : cases) EXPECT_EQ(c.VerifyCode(code), valid) << code;
}

TEST(Coder, OptionsOfAParameterWithoutCaptionAreDropped) {
  TCoder c;
  LoadText(c, R"(<coder minlength="1"><block>
      <param caption="" positions="1"><option value="1" caption="dropped"/></param>
    </block></coder>)");
  ASSERT_EQ(c.blocks[0]->params.size(), 1u);
  EXPECT_TRUE(c.blocks[0]->params[0]->options.empty());
  EXPECT_FALSE(c.VerifyCode("1")) << "the parameter is still there and matches nothing";
}

TEST(Coder, UndefinedBlockConditionFailsEveryCode) {
  TCoder c;
  LoadText(c, R"(<coder minlength="2"><block conditions="X"><always positions="1" value="0"/></block></coder>)");
  // Even 00, which matches the always value, fails, because the block's own condition X is never
  // defined.
  for (const char* code : {"00", "", "99"}) EXPECT_FALSE(c.VerifyCode(code)) << code;
}

TEST(Coder, ShowingFillsTheStrip) {
  TCoder c;
  ASSERT_TRUE(c.Load(kDir, "okved.xml"));
  // In 1035МГ the kind is valid, but sub-kind 03 matches nothing and 5 stands where the group
  // wants 7; the strip marks each fault in its own box.
  c.ShowCode("1035МГ");
  const TBlock& b = *c.blocks[0];
  ASSERT_EQ(b.boxes.size(), 3u);  // positions 1, 2 and 4 start elements
  EXPECT_EQ(b.boxes[0].text, "1");
  EXPECT_TRUE(b.boxes[0].valid);
  EXPECT_EQ(b.boxes[1].text, "03");
  EXPECT_EQ(b.boxes[1].width, 2);
  EXPECT_FALSE(b.boxes[1].valid);
  EXPECT_EQ(b.boxes[2].text, "5") << "the always element fills its box";
  EXPECT_FALSE(b.boxes[2].valid) << "and wants 7 there";
  EXPECT_EQ(b.visibleParams.size(), 2u);  // kind, trade sub-kind
  EXPECT_TRUE(c.blocks[1]->shownActive);
  EXPECT_EQ(ParamOf(c, "Канал").index, 1);
}

TEST(Coder, MalformedFilesNameFileAndLine) {
  struct Case {
    const char* file;
    long line;
    const char* words;
  } const cases[] = {
      {"bad_positions.xml", 7, "\"x\""},
      {"bad_xml.xml", 4, "ошибка XML"},
      {"bad_length.xml", 3, "\"четыре\""},
  };
  // Each malformed file must throw, and its message must hold the file name, the "строка N" part
  // and a phrase pointing at the fault.
  for (const Case& k : cases) {
    TCoder c;
    try {
      c.Load(kDir, k.file);
      ADD_FAILURE() << k.file << " loaded";
    } catch (const EDictFileError& e) {
      EXPECT_EQ(e.Line(), k.line) << k.file;
      const std::string what = e.what();
      EXPECT_NE(what.find(k.file), std::string::npos) << what;
      EXPECT_NE(what.find("строка " + std::to_string(k.line)), std::string::npos) << what;
      EXPECT_NE(what.find(k.words), std::string::npos) << what;
    }
    EXPECT_TRUE(c.blocks.empty()) << "a failed load leaves nothing half-built";
  }
  TCoder c;
  // Positions are 1-based, so 0 is rejected; a minlength above kMaxCodeLength is rejected instead
  // of composing a huge code.
  EXPECT_THROW(LoadText(c, R"(<coder><block><always positions="0" value="1"/></block></coder>)"), EDictFileError);
  EXPECT_THROW(LoadText(c, R"(<coder minlength="2000000000"/>)"), EDictFileError);
}

TEST(VexaCoder, LookupWithAndWithoutVerify) {
  TVexaCoder coder;
  // Each setter reloads; the file is only named once SetFileName has run.
  coder.SetFilePlace(kDir);
  coder.SetFileName("okved.xml");
  TDictionaryRow row{"old"};
  // With Verify on, a valid code is appended as a new field after the row's existing one. An
  // invalid code returns false, and an empty value succeeds without touching the row.
  EXPECT_TRUE(coder.Lookup("x", 1, true, row, "1027МГ"));
  EXPECT_EQ(row, (TDictionaryRow{"old", "1027МГ"}));
  row.clear();
  EXPECT_FALSE(coder.Lookup("x", 1, true, row, "999999"));
  EXPECT_TRUE(coder.Lookup("x", 1, true, row, ""));
  EXPECT_TRUE(row.empty());
  coder.Verify = false;
  EXPECT_TRUE(coder.Lookup("x", 1, true, row, "999999"));
  EXPECT_TRUE(row.empty()) << "without verification no field is added";
  std::vector<std::string> items;
  coder.ListItems("x", 1, items);
  EXPECT_TRUE(items.empty());
}

TEST(VexaCoder, RegistersUnderItsIdAndAnotherCaseReplacesIt) {
  auto first = std::make_unique<TVexaCoder>();
  TVexaCoder second;
  first->SetCoderId("okved");
  EXPECT_EQ(FindDictionary("OKVED"), first.get());
  // Registering the same id in another case takes the entry over from the first component.
  second.SetCoderId("OkVed");
  EXPECT_EQ(FindDictionary("okved"), &second);
  first.reset();  // leaving does not remove its successor
  EXPECT_EQ(FindDictionary("okved"), &second);
}

class TScriptedDialog : public ICoderDialog {
 public:
  // Records the code it was shown, then composes 1, 01, 7 and ИН by choices as a user would, and
  // returns the scripted answer.
  bool Edit(TCoder& coder) override {
    shown = coder.code;
    Choose(coder, "Вид", "1");
    Choose(coder, "Подвид торговли", "01");
    Choose(coder, "Канал", "ИН");
    return confirm;
  }
  bool confirm = true;
  std::string shown;
};

TEST(VexaCoder, SelectValueShowsTheCodeAndTakesItOnOk) {
  TVexaCoder coder;
  coder.SetFilePlace(kDir);
  coder.SetFileName("okved.xml");
  std::string value = "2109МГ";
  // Without an installed dialog the component cannot ask the user, so it returns false.
  EXPECT_FALSE(coder.SelectValue("x", 0, value)) << "no dialog: nothing is chosen";
  TScriptedDialog dialog;
  SetCoderDialog(&dialog);
  EXPECT_TRUE(coder.SelectValue("x", 0, value));
  // The incoming code is shown as it is, even though it fails verification.
  EXPECT_EQ(dialog.shown, "2109МГ");
  EXPECT_EQ(value, "1017ИН");
  dialog.confirm = false;
  value = "2109МГ";
  EXPECT_FALSE(coder.SelectValue("x", 0, value));
  EXPECT_EQ(value, "2109МГ");
  SetCoderDialog(nullptr);
}

}  // namespace
}  // namespace vexa
