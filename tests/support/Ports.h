// Loopback helpers shared by the tests: free ports, waiting for a listener, temporary folders.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0 and released).
unsigned short FreePort();
// Waits until something accepts connections on 127.0.0.1:port; false after `timeoutMs`.
bool WaitForPort(unsigned short port, int timeoutMs = 10000);
// A new empty folder under the system's temporary folder, removed by the caller.
std::filesystem::path MakeTempDir(const std::string& prefix);

}  // namespace testsupport
