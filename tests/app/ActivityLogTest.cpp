// The activity log: line format, creating and appending, failures, the file beside the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/ActivityLog.h"
#include "support/Ports.h"
#include "support/SpawnedProcess.h"

namespace fs = std::filesystem;
using attestbud::LogTimeStamp;

namespace {

// Reads in binary mode so that CR LF pairs reach the assertions unchanged; a file that cannot be
// opened gives an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ActivityLog : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own temporary folder, and TearDown removes it with everything the test
    // wrote.
    dir_ = testsupport::MakeTempDir("activity-log");
    file_ = dir_ / "attestbud.log";
    // Points the log into the temporary folder, so each test starts with no log file there;
    // TearDown passes an empty path to undo this.
    attestbud::SetLogFileForTests(file_);
    // Fixed date and time patterns with '-' and ':' as separators, which the patterns of the
    // append test expect, e.g. "2024-03-05 08:05:09".
    core::SetFormatSettings({"yyyy-mm-dd", "hh:nn:ss", '-', ':'});
  }
  void TearDown() override {
    attestbud::SetLogFileForTests({});
    core::ResetFormatSettings();
    fs::remove_all(dir_);
  }
  fs::path dir_, file_;
};

}  // namespace

TEST_F(ActivityLog, TimeStampUsesTheRegionalFormatsAndDropsMidnight) {
  // The '/' in "dd/mm/yyyy" stands for the date separator, here '.', so 5 March 2024 prints as
  // "05.03.2024".
  core::TFormatSettings fs{"dd/mm/yyyy", "hh:nn:ss", '.', ':'};
  core::TDateTime day = core::EncodeDate(2024, 3, 5);
  struct Case {
    core::TDateTime when;
    std::string expected;
  } cases[] = {
      {core::TDateTime{day.Value + core::EncodeTime(8, 5, 9, 0).Value}, "05.03.2024 08:05:09"},
      {day, "05.03.2024"},
      {core::TDateTime{day.Value + core::EncodeTime(0, 0, 0, 500).Value}, "05.03.2024"},
      {core::TDateTime{day.Value + core::EncodeTime(0, 0, 1, 0).Value}, "05.03.2024 00:00:01"},
  };
  for (const auto& k : cases) EXPECT_EQ(LogTimeStamp(k.when, fs), k.expected);
}

TEST_F(ActivityLog, CreatesTheFileThenAppendsLinesWithCrLf) {
  ASSERT_FALSE(fs::exists(file_));
  attestbud::WriteLog("Antal meddelanden att skicka: 2");
  attestbud::LogMailError("a@x.se", "5.1.1 Ok\xe4nd\r\n");
  attestbud::WriteLog("Skickade 2 meddelanden.");
  // Each stamp may lack its time part, because a write at exactly midnight prints only the date.
  // The mail error's reply text keeps its own CR LF, and the line's ending follows it, so an empty
  // line comes next.
  const std::regex expected(
      R"((\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)?) \| Antal meddelanden att skicka: 2\r\n)"
      R"((\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)?) \| Fel vid e-postavisering till mottagare "a@x\.se" : 5\.1\.1 Ok\xe4nd\r\n\r\n)"
      R"((\d{4}-\d\d-\d\d( \d\d:\d\d:\d\d)?) \| Skickade 2 meddelanden\.\r\n)");
  std::string content = ReadAll(file_);
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

TEST_F(ActivityLog, AFileThatCannotBeWrittenRaisesToTheCaller) {
  // Two targets that cannot be written: a file in a folder that does not exist, and the test's
  // folder itself used as a file name.
  for (const fs::path& bad : {dir_ / "missing" / "x.log", dir_}) {
    attestbud::SetLogFileForTests(bad);
    try {
      attestbud::WriteLog("x");
      // Reached only when WriteLog returns normally instead of raising.
      FAIL() << bad;
    } catch (const attestbud::EInOutError& e) {
      // The raised message must name the path that failed.
      EXPECT_NE(e.Message().find(bad.string()), std::string::npos) << e.Message();
    }
  }
}

// The real file name: the program's own path with ".log". A copy of this test program in a
// fresh folder writes one line per run when asked through the environment; two runs give two
// lines in one file.
TEST_F(ActivityLog, LogsBesideTheExecutableAcrossRuns) {
  // Child branch: the environment variable carries the text of the line. The empty path makes
  // WriteLog use the real file beside the running program.
  if (const char* line = std::getenv("ATTESTBUD_LOG_CHILD")) {
    attestbud::SetLogFileForTests({});
    attestbud::WriteLog(line);
    return;
  }
  // The copy is named "attestbud", so its log becomes "attestbud.log" in the temporary folder, the
  // same file that the parent reads afterwards.
  fs::path program = dir_ / "attestbud";
  fs::copy_file("/proc/self/exe", program);
  for (const char* run : {"first run", "second run"}) {
    // Set before spawning so that the child inherits it; the last argument overwrites any earlier
    // value.
    setenv("ATTESTBUD_LOG_CHILD", run, 1);
    {
      // The child runs only this one test. Its output goes to child.out, which is shown if the
      // check fails.
      testsupport::SpawnedProcess child(
          {program.string(), "--gtest_filter=ActivityLog.LogsBesideTheExecutableAcrossRuns"},
          dir_ / "child.out");
      while (child.Running()) usleep(10000);
    }
    // Removed so that later tests in this process do not take the child branch.
    unsetenv("ATTESTBUD_LOG_CHILD");
  }
  std::string content = ReadAll(dir_ / "attestbud.log");
  // ".+" matches each run's timestamp; exactly two lines in run order must be present.
  EXPECT_TRUE(std::regex_match(content, std::regex(R"(.+ \| first run\r\n.+ \| second run\r\n)")))
      << content << ReadAll(dir_ / "child.out");
}
