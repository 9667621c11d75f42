// Where the running program lives: the real executable behind /proc/self/exe and its folder.
#pragma once

#include <filesystem>

namespace core {

// The running executable's full path, links resolved; empty when it cannot be found.
std::filesystem::path ExecutablePath();
// The folder of the running executable (empty when unknown).
std::filesystem::path ExecutableDir();

}  // namespace core
