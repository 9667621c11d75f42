// The one QApplication of a Qt test binary, made on first use on the offscreen platform.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline QApplication& QtApp() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
      // One private folder per user, shared by the test processes and kept between runs.
      std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                  ("attestbud-tests-runtime-" + std::to_string(getuid()));
      std::filesystem::create_directories(dir);
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace testsupport
