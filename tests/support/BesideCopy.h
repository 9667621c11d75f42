// Runs the current test in a copy of the test binary inside a fresh folder, so that the files a
// program keeps beside its executable (settings, template, log) belong to that test alone.
#pragma once

#include <filesystem>

namespace testsupport {

// In the test binary as built: copies it into a new folder, runs the current test there
// (with the given timeout) and reports its failures; returns true, and the test should return.
// In the copy: returns false, and the test runs.
bool RunInCopiedBinary(int timeoutMs = 60000);

// The folder of the running executable (the copy's folder inside a copied run).
std::filesystem::path ExecutableFolder();

}  // namespace testsupport

// At the top of a test body: the rest of the body runs only inside the copy.
#define RUN_BESIDE_COPY()                         \
  do {                                            \
    if (testsupport::RunInCopiedBinary()) return; \
  } while (0)
