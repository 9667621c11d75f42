// Runs a program to its end for a test (setup tools such as database installers).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Runs argv[0] (a path, or a name looked up on PATH) with its arguments, output appended to
// `output`; returns its exit code, or -1 when it could not start or did not exit normally.
int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& output);

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::filesystem::path& file);

}  // namespace testsupport
