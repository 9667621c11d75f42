// Log lines on standard error.
#include "brovaktare/Log.h"

#include <unistd.h>

#include <ctime>
#include <string>

namespace brovaktare {

void Log(std::string_view text) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + " brovaktare[" + std::to_string(getpid()) + "] ";
  line += text;
  line += '\n';
  // A log that cannot be written must not stop the server.
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace brovaktare
