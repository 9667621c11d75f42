// A child program started by a test, stopped (SIGTERM, then SIGKILL) when the object goes and
// killed by the system when the test process dies first.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class SpawnedProcess {
 public:
  // Starts argv[0] (a path) with the arguments; its stdout and stderr go to `output`.
  SpawnedProcess(const std::vector<std::string>& argv, const std::filesystem::path& output);
  ~SpawnedProcess();
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // False once the program has ended.
  bool Running();
  void Signal(int sig) const;
  // SIGTERM, up to `graceMs` for it to end, then SIGKILL; waits for it.
  void Stop(int graceMs = 3000);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace testsupport
