/*
 * Checks the instance lock and the marker files against a fresh folder. Names match without regard
 * to case and are escaped into a single file name. A lock is held by one object at a time until it
 * is destroyed. A lock file that cannot be opened still lets Acquire succeed, with Problem set.
 * Markers lie beside the executable and are reported once.
 */
#include "runner/marker_files.h"

#include "base/fs_util.h"
#include "base/testing/test_files.h"

#include <gtest/gtest.h>

namespace vexa::runner {
namespace {

TEST(InstanceLock, OneHolderPerNameUntilItGoesAndNamesStayInTheFolder) {
  // Pointing XDG_RUNTIME_DIR at the fresh folder keeps the lock files there.
  const std::string folder = vexa::testing::FreshFolder("runner/locks");
  ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  {
    TInstanceLock first("reports");
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(first.Problem().empty());
    EXPECT_EQ(first.Path(), folder + "/vexa-runner-" + std::to_string(::getuid()) + "-Runner_reports.lock");
    TInstanceLock second("reports");
    EXPECT_FALSE(second.Acquire());
    TInstanceLock same("REPORTS");  // found without regard to case, as the title was
    EXPECT_FALSE(same.Acquire());
    TInstanceLock other("reports2");
    EXPECT_TRUE(other.Acquire());
  }
  // The objects of the block above have been destroyed, closing their descriptors and releasing
  // the flock.
  TInstanceLock after("reports");
  EXPECT_TRUE(after.Acquire());

  TInstanceLock escaping("../../etc/X y");
  EXPECT_EQ(ExtractFilePath(escaping.Path()), folder + "/");
  // Lowercasing gives "../../etc/x y". The leading "." becomes %2E because nothing precedes it,
  // later dots stay, and each "/" becomes %2F and the space %20.
  EXPECT_NE(escaping.Path().find("Runner_%2E.%2F..%2Fetc%2Fx%20y.lock"), std::string::npos) << escaping.Path();
  EXPECT_TRUE(escaping.Acquire());

  ::setenv("XDG_RUNTIME_DIR", (folder + "/missing").c_str(), 1);
  TInstanceLock unopenable("x");
  EXPECT_TRUE(unopenable.Acquire());  // cannot tell: behave as the first
  EXPECT_FALSE(unopenable.Problem().empty());
}

TEST(MarkerFiles, BesideTheExecutableAndTakenOnce) {
  const std::string folder = vexa::testing::FreshFolder("runner/markers");
  const TMarkerFiles markers = TMarkerFiles::ForExecutable(folder + "/runner");
  EXPECT_EQ(markers.stop_path, folder + "/runner.stop");
  EXPECT_EQ(markers.restart_path, folder + "/runner.restart");
  vexa::testing::WriteFile(markers.restart_path, "");
  EXPECT_TRUE(TakeMarker(markers.restart_path));
  // The first take deleted the file, so unlink now fails with ENOENT and the result is false.
  EXPECT_FALSE(TakeMarker(markers.restart_path));
  vexa::testing::WriteFile(markers.stop_path, "");
  vexa::testing::WriteFile(markers.restart_path, "");
  markers.DeleteAll();
  EXPECT_FALSE(FileExists(markers.stop_path));
  EXPECT_FALSE(FileExists(markers.restart_path));
}

}  // namespace
}  // namespace vexa::runner
