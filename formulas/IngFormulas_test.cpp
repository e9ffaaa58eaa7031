/*
 * Checks the formula engine against a real TDataStorage. Each test adds formulas through the
 * fixture's Add helper, runs Calculate or SetValue, and reads the results back from the store. The
 * tests cover operators, ranges, sparse tables, clone selectors, line templates, decimals, change
 * propagation, evaluation counts, cycles, syntax errors, list instances, sources and the
 * OnCalculate handler.
 */
#include "formulas/IngFormulas.h"

#include <gtest/gtest.h>

#include <tuple>

#include "data/RepDatas_classic.h"

namespace vexa {
namespace {

class FormulasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.SetStorage(&store);
    // count yields "none" with no arguments, and otherwise the number of values in its first
    // argument, so it shows how many cells a range read.
    engine.AddFunction("count", [](const std::vector<TFormulaArg>& args) {
      return args.empty() ? std::string("none") : std::to_string(args[0].Values.size());
    });
  }
  // Adds a formula of form F, table T unless given otherwise; returns the error.
  std::string Add(const std::string& text, int line, int col, const std::string& table = "T",
                  const std::string& form = "F", const std::string& cloneset = "", int decimals = 0,
                  bool isList = false) {
    std::string error;
    engine.AddFormula(form, cloneset, error, decimals, isList, text, col, line, table);
    return error;
  }
  std::string Get(int line, int col, const std::string& table = "T", const std::string& form = "F",
                  const std::string& cloneset = "", int clone = 1) {
    return store.GetValue(form, cloneset, clone, table, line, col);
  }
  void Set(int line, int col, const std::string& v, const std::string& table = "T", const std::string& form = "F",
           const std::string& cloneset = "", int clone = 1) {
    store.SetValue(form, cloneset, clone, table, line, col, v);
  }

  TDataStorage store;
  TIngFormulas engine;
};

TEST_F(FormulasTest, ExpressionsAndOperators) {
  struct Case {
    const char* formula;
    const char* result;
  } cases[] = {
      {"=1.50+2", "3.50"},  {"=2-2", ""},           {"=5/0", ""},          {"=2<1", ""},
      {"=1<2", "1"},        {"=foo(1)", "#N/A func"}, {"=x", ""},          {"=obj.m(1;2)", "#N/A method"},
      {"=(1+2)*3", "9"},    {"=2*3+1", "7"},        {"=10-2-3", "5"},      {"=\"a\" & 'b'", "ab"},
      {"=1+2&3", "33"},     {"=1+1=2", "1"},        {"=2>=3", ""},         {"=count()", "none"},
      {" =7", "7"},         {"=3<>3", ""},          {"=3!=4", "1"},        {"=12/4", "3"},
  };
  // Each case gets its own line in column 9, so every result can be checked after a single
  // Calculate. A result of zero or false reads as "", and "=1+2&3" gives "33" because the sum is
  // taken before the text is joined.
  int line = 1;
  for (const auto& c : cases) {
    ASSERT_EQ(Add(c.formula, line, 9), "") << c.formula;
    ++line;
  }
  engine.Calculate("F", "T");
  line = 1;
  for (const auto& c : cases) EXPECT_EQ(Get(line++, 9), c.result) << c.formula;
}

TEST_F(FormulasTest, TextWithoutEqualsIsNoFormula) {
  Set(1, 1, "keep");
  // Without "=" the text is not a formula, and the existing "keep" stays untouched.
  EXPECT_EQ(Add("1+2", 1, 1), "");
  EXPECT_EQ(engine.FormulaCount(), 0u);
  engine.Calculate("*", "*");
  EXPECT_EQ(Get(1, 1), "keep");
}

TEST_F(FormulasTest, AddressSumKeepsTheValueList) {
  Set(1, 2, "1", "T1");
  Set(3, 2, "2.5", "T1");
  ASSERT_EQ(Add("=T1:1..3:2", 1, 1, "R"), "");
  ASSERT_EQ(Add("=count(T1:1..3:2)", 2, 1, "R"), "");
  ASSERT_EQ(Add("=T1:1,3:2", 3, 1, "R"), "");
  engine.Calculate("F", "R");
  EXPECT_EQ(Get(1, 1, "R"), "3.5");
  EXPECT_EQ(Get(2, 1, "R"), "3");
  EXPECT_EQ(Get(3, 1, "R"), "3.5");
}

TEST_F(FormulasTest, RangesReadTheLinesAndColumnsThatExist) {
  Set(1, 1, "1");
  Set(2, 1, "2");
  Set(2, 3, "4");
  Set(3, 1, "3");
  Set(1, 4, "abc");
  struct Case {
    const char* formula;
    const char* result;
  } cases[] = {
      // on lines 1, 2 and 3 of R: offsets too large for a line read nothing, not the own line
      {"=T:(@+1):1", "2"},              {"=T:(@+99999999999):1", ""},  {"=T:(@+2147483647):1", ""},
      {"=count(T:1..2000000:1)", "3"},  {"=T:1..2000000:1", "6"},      {"=count(T:2:1..60000)", "3"},
      {"=count(T:*:1..60000)", "8"},    {"=count(T:9:1)", "1"},        {"=count(T:2..1:1)", "0"},
      {"=T:1:5..6,4", ""},  // the columns past the end still come first: text after them adds as 0
      {"=T:1:(@-2147483647)", ""},
  };
  int line = 1;
  for (const auto& c : cases) ASSERT_EQ(Add(c.formula, line++, 1, "R"), "") << c.formula;
  engine.Calculate("F", "R");
  line = 1;
  for (const auto& c : cases) EXPECT_EQ(Get(line++, 1, "R"), c.result) << c.formula;
}

// A table of two lines far apart costs two lines, whatever the numbers.
TEST_F(FormulasTest, RangesOverSparseLinesWalkTheLinesHeld) {
  Set(1, 1, "1", "S");
  Set(1000000000, 1, "2", "S");
  struct Case {
    const char* formula;
    const char* result;
  } cases[] = {
      {"=S:*:1", "3"}, {"=S:1..2000000000:1", "3"}, {"=S:5..7:1", ""}, {"=S:2..1000000000:1", "2"},
      // lines that hold nothing read as empty values, up to 1000 of a run
      {"=count(S:*:1)", "1002"}, {"=count(S:5..7:1)", "3"},
  };
  int line = 1;
  for (const auto& c : cases) ASSERT_EQ(Add(c.formula, line++, 1, "R"), "") << c.formula;
  engine.Calculate("F", "R");
  line = 1;
  for (const auto& c : cases) EXPECT_EQ(Get(line++, 1, "R"), c.result) << c.formula;
}

TEST_F(FormulasTest, AddressFormsResolveAgainstTheOwnCell) {
  Set(1, 1, "10", "T", "G");
  Set(2, 3, "5", "T");
  Set(4, 4, "7", "U");
  Set(2, 3, "6", "R");
  Set(1, 1, "2", "*");  // a table literally named "*"
  struct Case {
    const char* formula;
    const char* result;
  } cases[] = {{"=G:T:1:1", "10"},  {"=2:3", "6"},    {"=U:4:4", "7"},   {"=F:U:4:4", "7"},
               {"=G::1:1", ""},     {"=F::1:1", "2"}, {"=(@-1):3", "6"}, {"=U:4:(@+1)", "7"},
               {"=@:3", kCycleValue}, {"=T:*:3", "5"}, {"=T:2:*", "5"}};
  // Every case is placed at R 3:3, computed, removed, and the cell is cleared, so no case sees the
  // one before it. "=(@-1):3" reads R 2:3, which is 6, and "=@:3" reads its own cell and gets the
  // cycle value.
  for (const auto& c : cases) {
    ASSERT_EQ(Add(c.formula, 3, 3, "R"), "") << c.formula;
    engine.Calculate("F", "R");
    EXPECT_EQ(Get(3, 3, "R"), c.result) << c.formula;
    engine.RemoveFormulas("F", "R");
    Set(3, 3, "", "R");
  }
}

TEST_F(FormulasTest, ListFormulaAboveLineOneIsRefused) {
  EXPECT_EQ(Add("=1", 2, 1, "T", "F", "", 0, true), "Для списка нельзя установить формулу для строки большей 1");
  EXPECT_EQ(engine.FormulaCount(), 0u);
}

TEST_F(FormulasTest, SumOverAllClones) {
  for (int k = 1; k <= 3; ++k) Set(1, 1, std::to_string(k), "T", "F1", "CS1", k);
  // The clones hold 1, 2 and 3. [*] sums to 6, {*} plus [2] gives 6 + 2 = 8, and an unnamed clone
  // set again takes all clones, giving 6.
  ASSERT_EQ(Add("=F1:CS1[*]:T:1:1", 1, 1, "R", "F2"), "");
  ASSERT_EQ(Add("=F1:CS1{*}:T:1:1+F1:CS1[2]:T:1:1", 2, 1, "R", "F2"), "");
  ASSERT_EQ(Add("=F1:CS1:T:1:1", 3, 1, "R", "F2"), "");  // unnamed own clone set: all clones
  engine.Calculate("F2", "R");
  EXPECT_EQ(Get(1, 1, "R", "F2"), "6");
  EXPECT_EQ(Get(2, 1, "R", "F2"), "8");
  EXPECT_EQ(Get(3, 1, "R", "F2"), "6");
}

TEST_F(FormulasTest, CloneInstancesAndParameterSelectors) {
  // Clone set A: clones with KOD 10, 20; clone set B: the same codes in reverse order.
  const char* kods[] = {"10", "20"};
  for (int k = 1; k <= 2; ++k) {
    store.SetCloneParam("F", "A", k, "KOD", kods[k - 1]);
    store.SetCloneParam("F", "A", k, "REF", kods[2 - k]);
    store.SetCloneParam("F", "B", k, "KOD", kods[2 - k]);
    Set(1, 1, std::to_string(k * 100), "T", "F", "B", k);
    Set(1, 1, std::to_string(k), "T", "F", "A", k);
  }
  // In A, clone 1 has KOD 10 and REF 20. In B, KOD 10 is clone 2 with 200, so {@} and {@KOD} from
  // clone 1 both give 200, while [@] takes B's clone 1 by number and gives 100.
  ASSERT_EQ(Add("=B{@}:T:1:1", 1, 2, "T", "F", "A"), "");
  ASSERT_EQ(Add("=B{@KOD}:T:1:1", 1, 3, "T", "F", "A"), "");
  ASSERT_EQ(Add("=B{@KOD=10}:T:1:1", 1, 4, "T", "F", "A"), "");
  ASSERT_EQ(Add("=B{@KOD=@REF}:T:1:1", 1, 5, "T", "F", "A"), "");
  ASSERT_EQ(Add("=B[@]:T:1:1", 1, 6, "T", "F", "A"), "");
  ASSERT_EQ(Add("=B{whatever}:T:1:1", 1, 7, "T", "F", "A"), "");
  ASSERT_EQ(Add("=F:B:T:1:1", 1, 8, "T", "F", "A"), "");  // named own clone set with parameters: as {@}
  ASSERT_EQ(Add("=1:1*2", 1, 9, "T", "F", "A"), "");      // own clone
  engine.Calculate("F", "T");
  // clone 1 (KOD 10, REF 20), clone 2 (KOD 20, REF 10); B clone 1 has KOD 20 (100), clone 2 KOD 10 (200)
  const char* expected[2][8] = {{"200", "200", "200", "100", "100", "100", "200", "2"},
                                {"100", "100", "200", "200", "200", "100", "100", "4"}};
  for (int k = 1; k <= 2; ++k) {
    for (int col = 2; col <= 9; ++col) {
      EXPECT_EQ(Get(1, col, "T", "F", "A", k), expected[k - 1][col - 2]) << "clone " << k << " col " << col;
    }
  }
  // A change in B's clone 2 (KOD 10) reaches the formulas that select it.
  engine.SetValue("F", "B", 2, "T", 1, 1, "250");
  EXPECT_EQ(Get(1, 2, "T", "F", "A", 1), "250");
  EXPECT_EQ(Get(1, 5, "T", "F", "A", 2), "250");
}

TEST_F(FormulasTest, LineTemplates) {
  const char* codes[] = {"011", "012", "021", "01", "013"};
  for (int l = 1; l <= 5; ++l) {
    Set(l, 2, codes[l - 1]);
    // Column 3 holds 1, 2, 4, 8 and 16. [2^01*] takes the codes 011, 012 and 013 but not 01,
    // giving 1 + 2 + 16 = 19, and [2^011;3^16] gives 1 + 16 = 17.
    Set(l, 3, std::to_string(1 << (l - 1)));
  }
  struct Case {
    const char* formula;
    const char* result;
  } cases[] = {{"=T:[2^01*]:3", "19"},     {"=T:[2^01.]:3", "8"},        {"=T:[2^011;012]:3", "3"},
               {"=T:[2^021][3^4]:3", "4"}, {"=T:[2^021][3^8]:3", ""},    {"=T:[2^012^1]:3", "2"},
               {"=T:[2^^1]:3", ""},        {"=T:[2^011;3^16]:3", "17"}};
  int line = 1;
  for (const auto& c : cases) ASSERT_EQ(Add(c.formula, line++, 1, "R"), "") << c.formula;
  engine.Calculate("F", "R");
  line = 1;
  for (const auto& c : cases) EXPECT_EQ(Get(line++, 1, "R"), c.result) << c.formula;
  // Changing a tested column moves a line in or out.
  engine.SetValue("F", "", 1, "T", 3, 2, "019");
  EXPECT_EQ(Get(1, 1, "R"), "23");
}

TEST_F(FormulasTest, DecimalsPadNumbersOnly) {
  // Two decimals pad 3.5 to "3.50". Zero still reads as "", and text is left as it is.
  ASSERT_EQ(Add("=3+0.5", 1, 1, "T", "F", "", 2), "");
  ASSERT_EQ(Add("=2-2", 2, 1, "T", "F", "", 2), "");
  ASSERT_EQ(Add("=\"abc\"", 3, 1, "T", "F", "", 2), "");
  engine.Calculate("F", "T");
  EXPECT_EQ(Get(1, 1), "3.50");
  EXPECT_EQ(Get(2, 1), "");
  EXPECT_EQ(Get(3, 1), "abc");
}

TEST_F(FormulasTest, ChangesRippleThroughChainsOfFormulas) {
  Set(1, 1, "2");
  // The chain gives 2*2 = 4, then 4+1 = 5, then "5!". After 1:1 becomes 10 it gives 20, 21 and
  // "21!". DependentCells lists only the direct reader 1:2.
  ASSERT_EQ(Add("=1:1*2", 1, 2), "");
  ASSERT_EQ(Add("=1:2+1", 1, 3), "");
  ASSERT_EQ(Add("=T:1:3&\"!\"", 1, 4, "U"), "");
  engine.Calculate("*", "*");
  EXPECT_EQ(Get(1, 4, "U"), "5!");
  engine.SetValue("F", "", 1, "T", 1, 1, "10");
  EXPECT_EQ(Get(1, 2), "20");
  EXPECT_EQ(Get(1, 3), "21");
  EXPECT_EQ(Get(1, 4, "U"), "21!");
  std::vector<std::string> deps;
  engine.DependentCells("F", "", deps, 1, 1, "T", 1);
  EXPECT_EQ(deps, std::vector<std::string>{"F,,T,1,2"});
}

TEST_F(FormulasTest, EachFormulaIsComputedOnceInDependencyOrder) {
  int calls = 0;
  engine.AddFunction("tick", [&calls](const std::vector<TFormulaArg>& args) {
    ++calls;
    return args[0].Value;
  });
  // Every line reads the next one, so the creation order is the reverse of
  // the order they can be computed in.
  constexpr int kLines = 300;
  for (int l = 1; l <= kLines; ++l) ASSERT_EQ(Add("=tick((@+1):1)+1", l, 1), "");
  Set(kLines + 1, 1, "1");
  engine.Calculate("F", "T");
  EXPECT_EQ(Get(1, 1), std::to_string(kLines + 1));
  EXPECT_EQ(calls, kLines);

  calls = 0;
  engine.SetValue("F", "", 1, "T", kLines + 1, 1, "2");
  EXPECT_EQ(Get(1, 1), std::to_string(kLines + 2));
  EXPECT_EQ(calls, kLines);

  // A total over the whole column is read once, not once per changed line.
  ASSERT_EQ(Add("=tick(T:1..300:1)", 1, 1, "U"), "");
  engine.Calculate("F", "U");
  // Set bypasses the engine, so no recalculation happens here. The Calculate below then makes line
  // l equal 301 - l, and the total comes to 1+...+300 = 45150. That takes 301 calls: 300 for the
  // lines and one for the total.
  Set(kLines + 1, 1, "0");
  calls = 0;
  engine.Calculate("F", "T");
  EXPECT_EQ(Get(1, 1, "U"), std::to_string(kLines * (kLines + 1) / 2));
  EXPECT_EQ(calls, kLines + 1);

  calls = 0;
  engine.SetValue("F", "", 1, "T", 1, 2, "9");  // read by nothing
  EXPECT_EQ(calls, 0);
}

TEST_F(FormulasTest, AFormulaOfManyTermsIsShallow) {
  // Each operator of a long chain nested one level deeper would take the
  // stack with it when the formula is computed, copied or freed.
  constexpr int kTerms = 100000;
  std::string text = "=1";
  for (int i = 1; i < kTerms; ++i) text += i % 2 ? "+@:1" : "+1";
  Set(1, 1, "1");
  Set(2, 1, "1");
  ASSERT_EQ(Add(text, 1, 2, "T", "F", "", 0, true), "");  // an instance per line: copied
  engine.Calculate("F", "T");
  EXPECT_EQ(Get(1, 2), std::to_string(kTerms));
  EXPECT_EQ(Get(2, 2), std::to_string(kTerms));
  engine.SetValue("F", "", 1, "T", 2, 1, "2");
  EXPECT_EQ(Get(2, 2), std::to_string(kTerms + kTerms / 2));
}

TEST_F(FormulasTest, ChangeBeforeAnyCalculationComputesTheWholeFormula) {
  Set(1, 1, "2");
  Set(1, 2, "3");
  ASSERT_EQ(Add("=1:1+1:2", 1, 3), "");
  // No Calculate ran before this change, yet the reader is computed in full: 4 + 3 = 7.
  engine.SetValue("F", "", 1, "T", 1, 1, "4");
  EXPECT_EQ(Get(1, 3), "7");
}

TEST_F(FormulasTest, FormulasOnACycleGetTheCycleValue) {
  Set(1, 5, "3");
  ASSERT_EQ(Add("=@:@+1", 1, 1), "");  // reads itself
  ASSERT_EQ(Add("=1:3+1", 1, 2), "");  // 1:2 and 1:3 read each other
  ASSERT_EQ(Add("=1:2+1:5", 1, 3), "");
  ASSERT_EQ(Add("=U:1:1*2", 2, 1), "");  // a cycle through another table
  ASSERT_EQ(Add("=T:2:1+1", 1, 1, "U"), "");
  ASSERT_EQ(Add("=T:*:6", 3, 6), "");  // a range that takes in its own cell
  // 1:3 is on the cycle, so its text counts as 0 and 1:4 gets 0 + 3 = 3.
  ASSERT_EQ(Add("=1:3+1:5", 1, 4), "");  // reads the cycle: the text counts as 0
  ASSERT_EQ(Add("=1:2&\"!\"", 2, 4), "");
  const std::string cycle = kCycleValue;
  // A second round must give the same values, so the cycle value is not fed into itself again.
  for (int round = 0; round < 2; ++round) {  // no growth on a second calculation
    engine.Calculate("*", "*");
    for (auto [line, col, table] : {std::tuple{1, 1, "T"}, {1, 2, "T"}, {1, 3, "T"}, {2, 1, "T"}, {1, 1, "U"},
                                    {3, 6, "T"}}) {
      EXPECT_EQ(Get(line, col, table), cycle) << line << ":" << col << " " << table;
    }
    EXPECT_EQ(Get(1, 4), "3");
    EXPECT_EQ(Get(2, 4), cycle + "!");
  }
  // A change reaching the cycle leaves it as it is and still reaches past it.
  engine.SetValue("F", "", 1, "T", 1, 5, "4");
  EXPECT_EQ(Get(1, 3), cycle);
  EXPECT_EQ(Get(1, 4), "4");
}

TEST_F(FormulasTest, ACycleMetFirstThroughAChangeGetsTheCycleValue) {
  ASSERT_EQ(Add("=1:3+1:1", 1, 2), "");
  ASSERT_EQ(Add("=1:2+1", 1, 3), "");
  ASSERT_EQ(Add("=1:3*2", 1, 4), "");
  engine.SetValue("F", "", 1, "T", 1, 1, "5");
  EXPECT_EQ(Get(1, 2), kCycleValue);
  EXPECT_EQ(Get(1, 3), kCycleValue);
  // The cycle text counts as 0, and 0 times 2 reads as "".
  EXPECT_EQ(Get(1, 4), "");  // the text times 2
}

TEST_F(FormulasTest, ATotalOfItsOwnColumnIsNoCycleWhenItsLineIsLeftOut) {
  // Code 01 totals the codes below it; its own code does not match 01*.
  const char* codes[] = {"01", "011", "012"};
  for (int l = 1; l <= 3; ++l) Set(l, 1, codes[l - 1]);
  Set(2, 2, "4");
  Set(3, 2, "5");
  ASSERT_EQ(Add("=T:[1^01*]:2", 1, 2), "");
  engine.Calculate("F", "T");
  EXPECT_EQ(Get(1, 2), "9");
  engine.SetValue("F", "", 1, "T", 3, 2, "6");
  EXPECT_EQ(Get(1, 2), "10");
  // Once the line matches, the total takes in its own cell.
  engine.SetValue("F", "", 1, "T", 1, 1, "015");
  EXPECT_EQ(Get(1, 2), kCycleValue);
  engine.SetValue("F", "", 1, "T", 1, 1, "01");
  EXPECT_EQ(Get(1, 2), "10");
}

TEST_F(FormulasTest, SyntaxErrorsArePositionedAndSkipped) {
  struct Case {
    const char* formula;
    const char* start;
  } cases[] = {{"=1+", "Syntax error at line 1 col 1 Ожидается ["},
               {"=a + )", "Syntax error at line 0 col 5 Ожидается ["},
               {"=1 2", "Syntax error at line 0 col 3 Ожидается ["},
               {"=round(1;", "Syntax error at line 1 col 1 Ожидается ["}};
  for (const auto& c : cases) {
    std::string error = Add(c.formula, 1, 1);
    // Each error must begin with its position text. None of these formulas is kept, as
    // FormulaCount checks below.
    EXPECT_EQ(error.rfind(c.start, 0), 0u) << c.formula << " -> " << error;
  }
  EXPECT_NE(Add("=1+", 1, 1).find("Достигнут конец текста"), std::string::npos);
  EXPECT_NE(Add("=a + )", 1, 1).find("] найдено  )"), std::string::npos);
  EXPECT_EQ(engine.FormulaCount(), 0u);
  EXPECT_EQ(Add("=2", 2, 1), "");
  engine.Calculate("F", "T");
  EXPECT_EQ(Get(2, 1), "2");
  std::string deep(500, '(');
  // A formula nested 500 parentheses deep is refused with a non-empty error instead of being
  // added.
  EXPECT_NE(Add("=" + deep + "1" + std::string(500, ')'), 3, 1), "");
}

TEST_F(FormulasTest, ListFormulasGetOneInstancePerLine) {
  for (int l = 1; l <= 5; ++l) Set(l, 1, std::to_string(l));
  ASSERT_EQ(Add("=@:1*2", 1, 2, "T", "F", "", 0, true), "");
  ASSERT_EQ(Add("=(@-1):3+@:2", 1, 3, "T", "F", "", 0, true), "");  // running total
  EXPECT_EQ(engine.FormulaCount(), 10u);
  engine.Calculate("F", "T");
  EXPECT_EQ(Get(5, 2), "10");
  EXPECT_EQ(Get(5, 3), "30");
  engine.SetValue("F", "", 1, "T", 2, 1, "12");
  EXPECT_EQ(Get(2, 2), "24");
  EXPECT_EQ(Get(5, 3), "50");
  std::vector<std::string> deps;
  engine.DependentCells("F", "", deps, 1, 4, "T", 1);
  EXPECT_EQ(deps, std::vector<std::string>{"F,,T,4,2"});
}

TEST_F(FormulasTest, SourcesRemovalAndHandler) {
  ASSERT_EQ(Add("=G:S:1:1+U:1:1+G:S:2:2", 1, 1), "");
  std::vector<std::string> sources;
  engine.CollectSources("F", "*", sources);
  // G:S is read twice but listed once. Each entry is form, clone set and table joined by tabs.
  EXPECT_EQ(sources, (std::vector<std::string>{"G\t\tS", "F\t\tU"}));

  std::vector<std::string> seen;
  engine.OnCalculate = [&](const std::string& form, const std::string&, int clone, const std::string& table, int line,
                           int col, const std::string& oldVal, const std::string& newVal) {
    seen.push_back(form + table + std::to_string(clone) + std::to_string(line) + std::to_string(col) + "[" + oldVal +
                   "->" + newVal + "]");
  };
  Set(1, 1, "4", "U");
  engine.Calculate("F", "T");
  EXPECT_EQ(seen, std::vector<std::string>{"FT111[->4]"});
  // The handler received "" -> "4", and the engine wrote nothing to T 1:1.
  EXPECT_EQ(Get(1, 1), "");  // the handler stores, not the engine

  engine.RemoveFormulas("F", "T");
  EXPECT_EQ(engine.FormulaCount(), 0u);
  engine.OnCalculate = nullptr;
  engine.SetValue("F", "", 1, "U", 1, 1, "5");  // no formula left to react
  // Get reads table T by default, so this checks that T 1:1 was not recomputed now that its
  // formula is gone.
  EXPECT_EQ(Get(1, 1), "");
}

}  // namespace
}  // namespace vexa
