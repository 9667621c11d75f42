// The XDG configuration folders, read from the environment at each call so that tests can move
// them.
#include "settings/XdgPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace settings {

namespace {

std::filesystem::path HomeDir() {
  // A non-empty HOME wins, then the home folder from the password entry, and "/" last.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

}  // namespace

std::filesystem::path UserConfigDir() {
  const char* dir = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored.
  if (dir && std::filesystem::path(dir).is_absolute()) return dir;
  return HomeDir() / ".config";
}

std::filesystem::path MachineConfigDir() {
  if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
    std::string all = dirs;
    size_t start = 0;
    // Using <= lets a trailing empty entry be looked at. Empty and relative entries are skipped,
    // so "rel:/opt/xdg:/etc/xdg" gives /opt/xdg.
    while (start <= all.size()) {
      size_t colon = all.find(':', start);
      std::string one = all.substr(start, colon == std::string::npos ? colon : colon - start);
      if (std::filesystem::path(one).is_absolute()) return one;
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  return "/etc/xdg";
}

}  // namespace settings
