// Accepting clients, one worker process per client, the connection limit and shutdown.
#include "brovaktare/Server.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <csignal>
#include <functional>
#include <set>

#include "brovaktare/Log.h"
#include "brovaktare/Session.h"

namespace brovaktare {

namespace {

// Collects workers that have ended, so that their slots count as free.
void Reap(std::set<pid_t>& workers) {
  // Any ended child is collected, including one not in `workers`, for which erase does nothing.
  // The loop stops at 0 (children still running) or -1 (none left).
  for (;;) {
    pid_t pid = waitpid(-1, nullptr, WNOHANG);
    if (pid <= 0) return;
    workers.erase(pid);
  }
}

void StopWorkers(std::set<pid_t>& workers) {
  // All workers are signalled before any is waited for, so they wind down together.
  for (pid_t pid : workers) kill(pid, SIGTERM);
  for (pid_t pid : workers) waitpid(pid, nullptr, 0);
  workers.clear();
}

}  // namespace

int RunServer(const ServerConfig& config) {
  using asio::ip::tcp;
  // Without this, writing to a client that has gone away would end the process instead of
  // returning an error.
  std::signal(SIGPIPE, SIG_IGN);
  asio::io_context io;
  tcp::endpoint endpoint(asio::ip::make_address(config.Address), config.Port);
  tcp::acceptor acceptor(io);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  Log("listening on " + config.Address + ":" + std::to_string(config.Port) + ", " +
      std::to_string(config.DataSources.size()) + " data sources, at most " +
      std::to_string(config.MaxConnections) + " connections");

  asio::signal_set signals(io, SIGTERM, SIGINT);
  bool stopping = false;
  // Closing the acceptor completes the pending accept, whose handler returns because `stopping` is
  // set. With nothing left to wait for, io.run returns.
  signals.async_wait([&](const asio::error_code& ec, int) {
    if (ec) return;
    stopping = true;
    acceptor.close();
  });

  std::set<pid_t> workers;
  int sequence = 0;
  int workerSocket = -1;  // set in a worker process only
  // Each path through the handler re-arms the accept, except the stop and the forked child.
  std::function<void()> acceptNext = [&] {
    acceptor.async_accept([&](const asio::error_code& ec, tcp::socket socket) {
      if (stopping) return;
      if (ec) {
        Log(std::string("accept failed: ") + ec.message());
        return acceptNext();
      }
      // Ended workers are reaped before counting. With a limit of 2 and one of two workers ended,
      // the count drops to 1 and the client is taken.
      Reap(workers);
      int id = ++sequence;
      if (static_cast<int>(workers.size()) >= config.MaxConnections) {
        asio::error_code ignored;
        asio::write(socket, asio::buffer(std::string(FullGreeting) + "\r\n"), ignored);
        Log("#" + std::to_string(id) + " refused: " + std::to_string(workers.size()) +
            " connections open");
        return acceptNext();
      }
      io.notify_fork(asio::io_context::fork_prepare);
      pid_t pid = fork();
      if (pid == 0) {
        io.notify_fork(asio::io_context::fork_child);
        // Releasing the descriptor keeps it open when the socket object goes; the child then
        // leaves io.run.
        workerSocket = socket.release();
        io.stop();
        return;
      }
      io.notify_fork(asio::io_context::fork_parent);
      if (pid < 0) {
        asio::error_code ignored;
        asio::write(socket, asio::buffer(std::string(FullGreeting) + "\r\n"), ignored);
        Log("#" + std::to_string(id) + " refused: no worker could be started");
      } else {
        workers.insert(pid);
      }
      acceptNext();
    });
  };
  acceptNext();
  // Taken before io.run, so in a worker `parent` still holds the listener's pid.
  pid_t parent = getpid();
  io.run();

  if (workerSocket >= 0) {
    // Worker: the listener and the signal handling belong to the parent.
    asio::error_code ignored;
    acceptor.close(ignored);
    signals.clear(ignored);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would ever come, so the worker exits
    // at once.
    if (getppid() != parent) _exit(0);
    // In the worker, `sequence` still holds the number given to this client just before the fork.
    RunSession(config, workerSocket, sequence);
    // Skip the parent's cleanup (its acceptor and workers are not ours).
    _exit(0);
  }
  // Only the listener gets here, once a stop signal has ended io.run.
  StopWorkers(workers);
  Log("stopped");
  return 0;
}

}  // namespace brovaktare
