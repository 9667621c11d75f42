// Runs a program to its end for a test: extra environment, captured output, exit code, time limit.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
  int ExitCode = -1;      // the exit status, or -1 when it was killed by a signal
  bool TimedOut = false;  // killed after the time limit
  std::string Out, Err;
};

// Starts argv[0] (a path) with the arguments. Each entry of `env` sets a variable, or removes it
// when it has no value. Waits up to `timeoutMs`, then kills the program.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::map<std::string, std::optional<std::string>>& env = {},
                         int timeoutMs = 30000);

// Copies a program into `dir` (kept executable) and returns the copy's path, so that the files
// it keeps beside itself land in that folder.
std::filesystem::path CopyProgram(const std::filesystem::path& program,
                                  const std::filesystem::path& dir);

}  // namespace testsupport
