// The listener: accepts clients and serves each in a worker process of its own, up to a limit.
#pragma once

#include "brovaktare/Config.h"

namespace brovaktare {

// The reply to a client beyond the connection limit, sent instead of the greeting.
constexpr const char* FullGreeting = "300 BROVAKTARE has reached its maximum number of connections";

// Listens on the configured address and port until SIGTERM or SIGINT, then ends the workers.
// Each client gets a forked worker process: a driver that crashes or leaks takes only that
// client's session with it, and everything the session held is freed when the worker ends.
// Returns the process exit code (in a worker: after its session).
int RunServer(const ServerConfig& config);

}  // namespace brovaktare
