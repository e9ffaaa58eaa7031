/*
 * Checks the tests-language parser and the compiled cache of tests files. Parser cases feed text
 * to ParseTests and inspect the block tree through Child, which checks each node's index and
 * dynamic type. Syntax cases catch EIngLexException and compare its 0-based line and 1-based
 * column. Cache cases treat two trees as equal when WriteTestsCache gives the same image. They
 * also drive LoadTestsFile against files in a temporary TRelFolder to see when it takes the cache
 * and when it parses.
 */
#include "relations/RepTestsParser.h"

#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "relations/rel_test_util.h"

namespace vexa {
namespace {

using testing::TRelFolder;

// Fetches child i of a list block as type T, recording a test failure that names the index when
// the child is absent or of another type.
template <class T>
T& Child(TLstBlk& list, size_t i) {
  EXPECT_LT(i, list.Children.size());
  auto* p = dynamic_cast<T*>(list.Children.at(i).get());
  EXPECT_NE(p, nullptr) << "child " << i;
  return *p;
}

// Equal cache images for the two spellings show that directives and the AND keyword give the same
// tree whatever their case.
TEST(RepTestsParser, DirectivesAndWordsIgnoreCase) {
  auto a = ParseTests("#error 101\nm\n#end\n#test 1:1 = 1 and 1:2 = 2\n#enderr\n");
  auto b = ParseTests("#ERROR 101\nm\n#END\n#TEST 1:1 = 1 AND 1:2 = 2\n#ENDERR\n");
  EXPECT_EQ(WriteTestsCache(*a, "x"), WriteTestsCache(*b, "x"));
  auto& err = Child<TLimitedErrBlk>(*a, 0);
  EXPECT_EQ(err.No, "101");
  EXPECT_EQ(Child<TTestBlk>(err, 0).Cond->Class(), TBlkClass::Logical);
}

// The test expects the two message lines to be joined by one space with their outer spaces
// dropped, #STRUCTURE to give Kind 3, the number to stay text with its letter, and the value after
// the comma to become the limit.
TEST(RepTestsParser, ErrorBlocksConcatenateMessageLinesAndKeepLimitAndKind) {
  auto t = ParseTests("#STRUCTURE 7.1a, 2\nПервая строка \n и вторая\n#END\n#ENDERR");
  auto& err = Child<TLimitedErrBlk>(*t, 0);
  EXPECT_EQ(err.Kind, 3);
  EXPECT_EQ(err.No, "7.1a");
  EXPECT_EQ(err.Limit, 2);
  EXPECT_EQ(err.Text, "Первая строка и вторая");
}

// #RELFORM and #REL add no top-level child here, which leaves the #GROUPPART and #NEWGROUP blocks
// as the only two children.
TEST(RepTestsParser, LongestDirectiveWins) {
  // #GROUPPART is not #GROUP, #ENDERR not #END, #RELFORM not #REL.
  auto t = ParseTests("#RELFORM X\n#REL 5\n#GROUPPART T, 1, 2\n#NEWGROUP 3\n#FORGROUPLINES\n#END\n#END\n");
  ASSERT_EQ(t->Children.size(), 2u);
  EXPECT_EQ(Child<TGroupPartBlk>(*t, 0).ValueCol, 2);
  EXPECT_EQ(Child<TGroupBlk>(*t, 1).Col, 3);
}

// Numeric ranges expand inclusively with or without spaces around the dots, so "9 .. 10" gives 9
// and 10. The range of words x..y is expected to become the single item "1". A quoted item keeps
// its inner space.
TEST(RepTestsParser, ListsExpandRanges) {
  auto t = ParseTests("#FORLINES 1..3,7, 9 .. 10, x..y\n#END\n#ERRFORMS F1,\"F 2\"");
  auto& loop = Child<TCircleBlk>(*t, 0);
  EXPECT_EQ(loop.List.Expand(), (std::vector<std::string>{"1", "2", "3", "7", "9", "10", "1"}));
  EXPECT_EQ(Child<TErrFormsBlk>(*t, 1).List.Expand(), (std::vector<std::string>{"F1", "F 2"}));
}

TEST(RepTestsParser, ReferenceForms) {
  struct Case {
    const char* text;
    const char* form;
    const char* cloneset;
    bool hasCloneset;
    const char* table;
    bool selector;
    int rank;
  } cases[] = {
      {"F1:CL{code:\"01\"}:1:2|3", "F1", "CL", true, "CL", true, 3},
      {"F1:T1:LINE:COL", "F1", "", false, "T1", false, 0},
      {"F1::5:3", "F1", "", false, "*", false, 0},
      {"CL{:v}:1:2", "", "CL", true, "CL", true, 0},
      {"T1:PREVLINE2:NEXTCOL", "", "", false, "T1", false, 0},
      {"5:3|2", "", "", false, "", false, 2},
  };
  // An empty form segment stays empty, and an empty table segment as in F1::5:3 reads as "*". A
  // cloneset in braces also names the table and sets HasSelector. A trailing |n gives the rank,
  // which is 0 when absent.
  for (const auto& c : cases) {
    auto t = ParseTests(std::string("#TEST ") + c.text);
    auto* ref = dynamic_cast<TRefBlk*>(Child<TTestBlk>(*t, 0).Cond.get());
    ASSERT_NE(ref, nullptr) << c.text;
    EXPECT_EQ(ref->Form, c.form) << c.text;
    EXPECT_EQ(ref->Cloneset, c.cloneset) << c.text;
    EXPECT_EQ(ref->HasCloneset, c.hasCloneset) << c.text;
    EXPECT_EQ(ref->Table, c.table) << c.text;
    EXPECT_EQ(ref->HasSelector, c.selector) << c.text;
    EXPECT_EQ(ref->Rank, c.rank) << c.text;
  }
}

// Each lower-precedence operator becomes the root, with the higher one as its right operand, so
// walking Right from the OR reaches AND, =, &, + and * in turn.
TEST(RepTestsParser, PrecedenceOfOperators) {
  // OR < AND < comparison < & < + - < * /
  auto t = ParseTests("#TEST 1 OR 2 AND 3 = 4 & 5 + 6 * 7");
  auto* orb = dynamic_cast<TLogicalBlk*>(Child<TTestBlk>(*t, 0).Cond.get());
  ASSERT_TRUE(orb);
  EXPECT_EQ(orb->Op, TLogicalOp::Or);
  auto* andb = dynamic_cast<TLogicalBlk*>(orb->Right.get());
  ASSERT_TRUE(andb);
  EXPECT_EQ(andb->Op, TLogicalOp::And);
  auto* eq = dynamic_cast<TLogicalBlk*>(andb->Right.get());
  ASSERT_TRUE(eq);
  EXPECT_EQ(eq->Op, TLogicalOp::Eq);
  auto* cat = dynamic_cast<TLogicalBlk*>(eq->Right.get());
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->Op, TLogicalOp::Concat);
  auto* add = dynamic_cast<TLogicalBlk*>(cat->Right.get());
  ASSERT_TRUE(add);
  EXPECT_EQ(add->Op, TLogicalOp::Add);
  EXPECT_EQ(dynamic_cast<TLogicalBlk*>(add->Right.get())->Op, TLogicalOp::Mul);
}

// NOTE is one identifier, not NOT followed by E. The three stacked NOTs are expected to fold into
// a single Not whose operand is the variable x.
TEST(RepTestsParser, NoteIsAVariableNotNotE) {
  auto t = ParseTests("#TEST NOTE");
  EXPECT_NE(dynamic_cast<TVarBlk*>(Child<TTestBlk>(*t, 0).Cond.get()), nullptr);
  auto n = ParseTests("#TEST not not NOT x");
  auto* notb = dynamic_cast<TLogicalBlk*>(Child<TTestBlk>(*n, 0).Cond.get());
  ASSERT_TRUE(notb);
  EXPECT_EQ(notb->Op, TLogicalOp::Not);
  EXPECT_NE(dynamic_cast<TVarBlk*>(notb->Left.get()), nullptr);
}

// A bare ## comments out only its own line, so #PART T1 still yields a set block with literal T1.
TEST(RepTestsParser, EmptyCommentDoesNotSwallowTheNextLine) {
  auto t = ParseTests("##\n#PART T1\n## a comment\n#FORM F1");
  ASSERT_EQ(t->Children.size(), 2u);
  EXPECT_EQ(Child<TSetBlk>(*t, 0).Literal, "T1");
}

TEST(RepTestsParser, SyntaxErrorsCarryLineAndColumn) {
  struct Case {
    const char* text;
    int line;
    int col;
  } cases[] = {
      {"#FORM F1\n#TEST 1:3 = )\n", 1, 12},
      {"#IF 1\n#TEST 1\n", 2, 1},             // missing #END
      {"#ERROR 1\nmessage\n#END\n#END", 3, 1},  // #END where #ENDERR belongs
      {"#TEST nosuch(1)", 0, 6},
      {"#TEST 1:2 IN [a,]", 0, 17},
      {"#TEST 1:2 IN [", 1, 1},  // end of text
  };
  // A block left open, or closed by the wrong directive, is reported where the parser notices it.
  // End of text is reported at column 1 of the line after the last.
  for (const auto& c : cases) {
    try {
      ParseTests(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EIngLexException& e) {
      EXPECT_EQ(e.Line(), c.line) << c.text << ": " << e.what();
      EXPECT_EQ(e.Col(), c.col) << c.text << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("Syntax error at line ", 0), 0u);
    }
  }
}

// Five thousand open parentheses must raise EIngLexException rather than bring the process down.
TEST(RepTestsParser, DeepNestingIsASyntaxErrorNotACrash) {
  EXPECT_THROW(ParseTests("#TEST " + std::string(5000, '(') + "1"), EIngLexException);
}

TEST(TestsCache, ChecksumAndFileName) {
  EXPECT_EQ(TestsChecksum(""), 0u);
  // Each byte is weighted by its 1-based position: "AB" gives 65*1 + 66*2 = 197, and the empty
  // text gives 0.
  EXPECT_EQ(TestsChecksum("AB"), 65u * 1 + 66u * 2);
  // The weight of a byte wraps at 256 positions.
  EXPECT_EQ(TestsChecksum(std::string(256, '\0') + "A"), 65u);
  std::string p = TestsCachePath("/srv/a%b/c:d@e.txt");
  EXPECT_EQ(ExtractFileName(p), "a-b-c-d-e.txt.cache");
  EXPECT_NE(p.find("/Tarmilon/VexaTests/"), std::string::npos);
  // Backslashes separate folders too and the drive is dropped, so C:\rel\f1.txt gives
  // rel-f1.txt.cache.
  EXPECT_EQ(ExtractFileName(TestsCachePath("C:\\rel\\f1.txt")), "rel-f1.txt.cache");
}

// Touches many block kinds, ranges, clone selectors, #ELSE and nested loops, so a cache round trip
// has most node types to write and read back.
const char* kCacheText = R"(#FORM F1;"Cap"
#SETFINDALIAS base;"http://example/x/"
#ERROR 101, 3
text
#END
#IF F1:T1:1:1 LIKE [1*;(01|02)] OR 2 IN [1..3,x]
#FOREACHCLONE CL
#TEST CL{code:v}:1:1 = -[p] ; 5:3 ; round(2.5) & "x"
#END
#ELSE
#SUMLINES s, T1, 3, LINE:1 <> "a"
#FIND T1, 1, "b"
#TEST 1 === 1
#END
#RANKS F1, *, T1, 2, 2;3
#ALERT 1, 2
#END
#ENDERR
)";

TEST(TestsCache, RestoresTheSameTreeAndRejectsDamagedImages) {
  auto tree = ParseTests(kCacheText);
  std::string image = WriteTestsCache(*tree, kCacheText);
  EXPECT_EQ(image.substr(0, 4), "PT10");
  auto back = ReadTestsCache(image, kCacheText);
  ASSERT_TRUE(back);
  // Writing the restored tree again must give the same bytes, which shows the tree survived the
  // round trip.
  EXPECT_EQ(WriteTestsCache(*back, kCacheText), image);
  // Another text, every truncation and a foreign file all mean "parse".
  EXPECT_FALSE(ReadTestsCache(image, std::string(kCacheText) + " "));
  // Every proper prefix of the image, down to the empty one, must be refused.
  for (size_t n = 0; n < image.size(); ++n) EXPECT_FALSE(ReadTestsCache(image.substr(0, n), kCacheText)) << n;
  std::string foreign = image;
  // Flips bits in every seventh byte past the opening bytes, leaving the image's start intact.
  for (size_t i = 24; i < foreign.size(); i += 7) foreign[i] = static_cast<char>(foreign[i] ^ 0x5A);
  ReadTestsCache(foreign, kCacheText);  // must not crash; the result may be anything well-formed
  // A buffer with a foreign header is refused outright.
  EXPECT_FALSE(ReadTestsCache("PK\x03\x04 not a cache", kCacheText));
}

TEST(TestsCache, UnchangedFileComesFromTheCacheAndAnyByteChangeReparses) {
  TRelFolder folder;
  std::string path = folder.Write("cached.txt", kCacheText);
  // Removes any cache left by an earlier run, whether it is a folder or a file, so the first load
  // must parse.
  DeleteTree(TestsCachePath(path));
  ::unlink(TestsCachePath(path).c_str());
  EXPECT_FALSE(LoadTestsFile(path).fromCache);
  // The first load parses and writes the cache, and this second one finds the cache matching the
  // file's bytes.
  TTestsLoad again = LoadTestsFile(path);
  EXPECT_TRUE(again.fromCache);
  ASSERT_TRUE(again.tree);
  // The cached tree must write the same image as a fresh parse.
  EXPECT_EQ(WriteTestsCache(*again.tree, kCacheText), WriteTestsCache(*ParseTests(kCacheText), kCacheText));
  // One byte in a comment changes nothing in the tree but forces a parse.
  std::string changed = std::string(kCacheText) + "## b\n";
  folder.Write("cached.txt", std::string(kCacheText) + "## a\n");
  // Loading the "## a" version stores a cache for it. Swapping in "## b", equal in length, must
  // still be seen as a change.
  LoadTestsFile(path);
  folder.Write("cached.txt", changed);
  EXPECT_FALSE(LoadTestsFile(path).fromCache);
  // A truncated cache file falls back to parsing as well.
  std::string image;
  ASSERT_TRUE(ReadWholeFile(TestsCachePath(path), image));
  // Halving the cache file on disk makes it unreadable, so the next load parses again and still
  // returns a tree.
  WriteFileSafely(TestsCachePath(path), image.substr(0, image.size() / 2));
  TTestsLoad afterDamage = LoadTestsFile(path);
  EXPECT_FALSE(afterDamage.fromCache);
  EXPECT_TRUE(afterDamage.tree);
  // A missing tests file gives no tree rather than an error.
  EXPECT_FALSE(LoadTestsFile(folder.Path("missing.txt")).tree);
}

}  // namespace
}  // namespace vexa
