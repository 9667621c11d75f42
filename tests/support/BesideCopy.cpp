// The copied-binary run: the parent copies /proc/self/exe, runs one test in it with a marker in
// the environment and passes its outcome on; the copy sees the marker and runs the test body.
#include "support/BesideCopy.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/Ports.h"
#include "support/ProgramRun.h"

namespace testsupport {

namespace {
const char* const kMarker = "ATTESTBUD_TEST_IN_COPY";
}

std::filesystem::path ExecutableFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

bool RunInCopiedBinary(int timeoutMs) {
  if (std::getenv(kMarker)) return false;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  std::filesystem::path dir = MakeTempDir("beside-copy");
  std::filesystem::path copy = CopyProgram(std::filesystem::read_symlink("/proc/self/exe"), dir);
  // The copy also gets its own configuration folder (protection key, registry).
  ProgramResult r =
      RunProgram({copy.string(), "--gtest_filter=" + filter},
                 {{kMarker, "1"}, {"XDG_CONFIG_HOME", (dir / "config").string()}}, timeoutMs);
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(r.TimedOut) << filter << " did not end";
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_NE(r.Out.find("[  PASSED  ] 1 test"), std::string::npos) << r.Out << r.Err;
  return true;
}

}  // namespace testsupport
