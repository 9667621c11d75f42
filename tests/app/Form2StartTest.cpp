// Start-up of the real program: options, and batch mode running unattended without a display.
#include <gtest/gtest.h>

#include <chrono>

#include "support/Ports.h"
#include "support/ProgramRun.h"

namespace {

const std::filesystem::path kProgram =
    std::filesystem::path(ATTESTBUD_BINARY_DIR) / "src" / "app" / "attestbud";

class Form2StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeTempDir("attestbud-start");
    program_ = testsupport::CopyProgram(kProgram, dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // No display at all, as under cron; settings and key under the test's folder.
  testsupport::ProgramResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{program_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::filesystem::create_directories(dir_ / "runtime");
    std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
    return testsupport::RunProgram(argv,
                                   {{"DISPLAY", std::nullopt},
                                    {"WAYLAND_DISPLAY", std::nullopt},
                                    {"QT_QPA_PLATFORM", std::nullopt},
                                    {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                    {"XDG_CONFIG_HOME", (dir_ / "config").string()}},
                                   20000);
  }

  std::filesystem::path dir_, program_;
};

TEST_F(Form2StartTest, OptionsPrintAndEnd) {
  testsupport::ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Out.rfind("Användning: attestbud [FÖRETAG]\n", 0), 0u) << help.Out;
  testsupport::ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, "attestbud 1.0.0\n");
  testsupport::ProgramResult bad = Run({"--verbose"});
  EXPECT_EQ(bad.ExitCode, 2);
  EXPECT_NE(bad.Err.find("--verbose"), std::string::npos);
}

TEST_F(Form2StartTest, BatchModeRunsWithoutADisplayAndEndsOnItsOwn) {
  // Both with one argument and with a second one, which is ignored.
  for (std::vector<std::string> args : {std::vector<std::string>{"002"}, {"002", "extra"}}) {
    SCOPED_TRACE(args.size());
    auto start = std::chrono::steady_clock::now();
    testsupport::ProgramResult r = Run(args);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.TimedOut) << r.Err;
    EXPECT_GE(took, std::chrono::milliseconds(1900));  // the timer's first tick ends it
    // No SMTP host is set: the connect at start fails and goes to standard error, not to a
    // message box that nobody could close.
    EXPECT_EQ(r.Err.rfind("attestbud: ", 0), 0u) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Attestbud.ini"));  // nothing is saved
  }
}

}  // namespace
