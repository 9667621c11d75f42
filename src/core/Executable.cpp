// Finds the running executable through /proc/self/exe, so files "beside the executable" follow
// the real binary and not the working folder or a symbolic link to it.
#include "core/Executable.h"

#include <system_error>

namespace core {

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return p;
}

std::filesystem::path ExecutableDir() {
  return ExecutablePath().parent_path();
}

}  // namespace core
