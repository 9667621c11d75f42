// Runs a program to its end with given standard input and collects its output and exit status.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct InputRunResult {
  int ExitStatus = -1;  // the exit code, or -1 when the program was killed or did not start
  std::string Out, Err;
};

// Starts argv[0] (a path) with the arguments and `env` added to the environment (NAME=VALUE;
// `unset` names are removed), writes `input` to its standard input, and waits up to `timeoutMs`
// for it to end (it is killed after that).
InputRunResult RunProgramWithInput(const std::vector<std::string>& argv,
                                   const std::string& input = "",
                                   const std::vector<std::string>& env = {},
                                   const std::vector<std::string>& unset = {},
                                   int timeoutMs = 20000);

}  // namespace testsupport
