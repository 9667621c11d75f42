// Writing the activity log one line at a time.
#include "app/ActivityLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace attestbud {

namespace {
// Guards g_override, which LogFileName reads and SetLogFileForTests writes.
std::mutex g_mutex;
std::filesystem::path g_override;
}  // namespace

std::filesystem::path LogFileName() {
  {
    std::lock_guard lock(g_mutex);
    // A path set by a test takes precedence over the executable's path.
    if (!g_override.empty()) return g_override;
  }
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw EInOutError("Cannot find the executable's path: " + ec.message());
  // For example, /usr/local/bin/attestbud becomes /usr/local/bin/attestbud.log.
  return exe.replace_extension(".log");
}

void SetLogFileForTests(const std::filesystem::path& file) {
  std::lock_guard lock(g_mutex);
  g_override = file;
}

std::string LogTimeStamp(core::TDateTime when, const core::TFormatSettings& fs) {
  std::string s = core::FormatDateTime(fs.ShortDateFormat, when, fs);
  core::TimeParts t = core::DecodeTime(when);
  // At exactly midnight the time is left out and only the date is written.
  if (t.Hour != 0 || t.Min != 0 || t.Sec != 0)
    s += " " + core::FormatDateTime(fs.LongTimeFormat, when, fs);
  return s;
}

void WriteLog(const std::string& text) {
  std::filesystem::path file = LogFileName();
  std::string line = LogTimeStamp(core::Now(), core::GetFormatSettings()) + " | " + text + "\r\n";
  // "ab" creates the file when it is missing and appends otherwise.
  std::FILE* f = std::fopen(file.c_str(), "ab");
  if (!f) throw EInOutError("Cannot open log file " + file.string() + ": " + std::strerror(errno));
  bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // errno is saved before fclose, which may overwrite it. If the write left no error code,
  // fclose's errno is reported instead.
  int writeErr = errno;
  // fclose runs even when the write failed, so the file is closed on every path after a successful
  // open. A failed close also fails the call.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok)
    throw EInOutError("Cannot write log file " + file.string() + ": " +
                      std::strerror(writeErr ? writeErr : errno));
}

void LogMailError(const std::string& address, const std::string& text) {
  WriteLog("Fel vid e-postavisering till mottagare \"" + address + "\" : " + text);
}

}  // namespace attestbud
