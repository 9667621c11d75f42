// A program run to its end: fork, environment changes and output files in the child, a polled
// wait with a time limit in the parent.
#include "support/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "support/Ports.h"

namespace testsupport {

namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::map<std::string, std::optional<std::string>>& env,
                         int timeoutMs) {
  std::filesystem::path dir = MakeTempDir("program-run");
  std::filesystem::path out = dir / "out", err = dir / "err";
  std::vector<char*> args;
  // The pointers refer into argv, which outlives the child's exec. execv does no PATH search, so
  // argv[0] must be a path.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The environment is changed after fork, so the changes affect only the child.
    for (const auto& [name, value] : env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    // 126 marks output files that could not be opened and 127 marks a failed execv. ExitCode
    // cannot tell these apart from a program that exits with the same codes.
    if (o < 0 || e < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execv(args[0], args.data());
    _exit(127);
  }

  ProgramResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child is still running; polling every 20 ms lets the
  // deadline be checked.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The blocking wait reaps the killed child. Its status shows a signal, so ExitCode stays -1.
      waitpid(pid, &status, 0);
      result.TimedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  // The files are read only after the child has ended, so they hold all of its output.
  result.Out = ReadAll(out);
  result.Err = ReadAll(err);
  std::filesystem::remove_all(dir);
  return result;
}

std::filesystem::path CopyProgram(const std::filesystem::path& program,
                                  const std::filesystem::path& dir) {
  std::filesystem::path copy = dir / program.filename();
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  // Sets exactly owner read, write and execute (0700) and drops any other bits the copy had.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  return copy;
}

}  // namespace testsupport
