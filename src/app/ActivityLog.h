// The activity log: time-stamped lines in the file beside the executable (WriteLog, LogMailError).
#pragma once

#include <filesystem>
#include <string>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Regional.h"

namespace attestbud {

// The log file could not be created, opened or written. Callers that log from inside their own
// error handling let it pass on to their caller.
class EInOutError : public core::Exception {
 public:
  using core::Exception::Exception;
};

// The executable's full path (from /proc/self/exe) with its extension replaced by ".log".
std::filesystem::path LogFileName();
// For tests only: log to `file` instead; an empty path goes back to the executable's log.
void SetLogFileForTests(const std::filesystem::path& file);

// The time stamp of a line: the short date and, unless hours, minutes and seconds are all zero,
// a blank and the long time, both in the regional formats.
std::string LogTimeStamp(core::TDateTime when, const core::TFormatSettings& fs);

// Appends "<time stamp> | <text>" and CR LF, creating the file when it is missing. The file is
// open only while the line is written. Text is Windows-1252 and written unchanged (line breaks
// inside it spread the line over several lines of the file). Raises EInOutError.
void WriteLog(const std::string& text);

// WriteLog with "Fel vid e-postavisering till mottagare \"<address>\" : <text>".
void LogMailError(const std::string& address, const std::string& text);

}  // namespace attestbud
