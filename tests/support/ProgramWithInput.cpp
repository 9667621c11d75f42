// Running a program with pipes for its standard streams, standard input included.
#include "support/ProgramWithInput.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace testsupport {

InputRunResult RunProgramWithInput(const std::vector<std::string>& argv, const std::string& input,
                                   const std::vector<std::string>& env,
                                   const std::vector<std::string>& unset, int timeoutMs) {
  InputRunResult result;
  int in[2], out[2], err[2];
  // O_CLOEXEC closes the original pipe ends at exec, while the dup2 copies on 0, 1 and 2 stay
  // open. If a pipe fails, the empty result with ExitStatus -1 is returned.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Removals run first, so a name that is both unset and in env ends up set.
    for (const std::string& name : unset) unsetenv(name.c_str());
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent closes the child's ends so that its reads see end of file once the child exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Small inputs fit the pipe; a program that stops reading early must not stop the test.
  signal(SIGPIPE, SIG_IGN);
  // All input goes in one write before any output is read, and the write's result is not checked;
  // closing in[1] then gives the program end of input.
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
  }
  close(in[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* targets[2] = {&result.Out, &result.Err};
  int open = 2;
  while (open > 0) {
    // The time left is worked out again each round. Once it reaches 0 the program is killed, and a
    // poll that timed out or was interrupted just loops back to this check.
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, left) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      // A read of 0 (end of file) or an error closes that stream. Its fd becomes -1, which poll
      // skips.
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        targets[i]->append(buf, n);
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  // The blocking wait also reaps a killed program, whose ExitStatus stays -1.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  return result;
}

}  // namespace testsupport
