/*
 * Tests three ways of reading entries of a compiled-help container: an mk:@MSITStore: address
 * given to OpenReadStream, OpenPlaceFile with container and entry, and OpenCompiledHelpStream
 * itself. Each entry read must equal, byte for byte, its file under kSource. Damaged or missing
 * containers, non-containers and missing entries must all give nullptr, while the constructor must
 * throw EStreamError.
 */
#include "services/chm_stream.h"

#include <gtest/gtest.h>

#include "services/address.h"
#include "services/place_file.h"
#include "base/testing/test_files.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

const std::string kChm = vexa::testing::TestDataDir() + "/services/forms.chm";
const std::string kSource = vexa::testing::TestDataDir() + "/services/chm-source";

TEST(CompiledHelp, EntriesReadByAddressAndPlace) {
  const std::string a = testing::ReadFile(kSource + "/t/a.xml");
  const std::string b = testing::ReadFile(kSource + "/t/b.txt");
  TStreamPtr s = OpenReadStream("mk:@MSITStore:" + kChm + "::/t/a.xml");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ReadAll(), a);
  s = OpenReadStream("mk:@MSITStore:" + kChm + "::t\\b.txt");  // no leading "/", "\" separator
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Size(), static_cast<int64_t>(b.size()));
  EXPECT_EQ(s->ReadAll(), b);
  // Seeking 10 back from the end sets the position to size minus 10, so ReadAll returns only the
  // last 10 bytes; b.txt must therefore hold at least 10 bytes.
  s->Seek(-10, SeekOrigin::End);
  EXPECT_EQ(s->ReadAll(), b.substr(b.size() - 10));

  s = OpenPlaceFile(kChm, "/t/a.xml");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ReadAll(), a);
}

// Containers come from outside, and the container library trusts the sizes
// and divisors their headers give: such files must be refused, not end the
// program or take gigabytes.
TEST(CompiledHelp, DamagedContainersAreRefused) {
  for (const char* name : {"window_of_zero.chm", "window_of_gigabytes.chm", "window_overflowing.chm"}) {
    const std::string path = vexa::testing::TestDataDir() + "/services/damaged-chm/" + name;
    for (const char* inner : {"/t/a.xml", "/t/b.txt"}) EXPECT_EQ(OpenCompiledHelpStream(path, inner), nullptr) << name;
  }
}

TEST(CompiledHelp, MissingContainersAndEntriesGiveNothing) {
  EXPECT_EQ(OpenReadStream("mk:@MSITStore:" + kChm + "::/t/none.xml"), nullptr);
  EXPECT_EQ(OpenReadStream("mk:@MSITStore:/no/such/file.chm::/t/a.xml"), nullptr);
  // An HTML file lacks the "ITSF" signature, so PlausibleHeaders refuses it before chm_open is
  // ever called.
  EXPECT_EQ(OpenReadStream("mk:@MSITStore:" + kSource + "/index.html::/t/a.xml"), nullptr);  // not a container
  EXPECT_EQ(OpenPlaceFile(kChm, "none.xml"), nullptr);
  EXPECT_THROW(TCompiledHelpStream("/no/such.chm", "/a"), EStreamError);
}

}  // namespace
}  // namespace vexa
