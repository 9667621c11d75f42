// The application object: the mode fixed at start, the general error report and the screen hooks
// that the window gives the database layer.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace attestbud {

// What the command line asks for. Only the first argument counts: a company code (batch mode),
// or nothing (interactive mode); a company code never begins with "--", so such an argument is
// an option.
struct TCommandLine {
  enum class TAction { Run, Help, Version, BadOption };
  TAction Action = TAction::Run;
  std::string CompanyCode;  // 8-bit text; empty in interactive mode
  std::string Option;       // the option as given, for BadOption
};
TCommandLine ParseCommandLine(int argc, const char* const* argv);

// The texts printed for --help and --version (UTF-8).
std::string UsageText();
std::string VersionText();

// Exit status of the program: 0 after a batch run that wrote its summary line with nothing sent
// to the general error report, and in interactive mode.
inline constexpr int ExitRunStopped = 1;     // the run stopped before its summary line
inline constexpr int ExitBadOption = 2;      // an unknown command-line option
inline constexpr int ExitErrorReported = 3;  // the run ended, but an error went to the report

// The mode of this run, set once at start.
void SetCompanyCode(const std::string& code);
const std::string& CompanyCode();
bool BatchMode();

// The general error report of errors that nothing else catches: a message box in interactive
// mode, one line on standard error in batch mode, where nobody could close a box. The silent
// abort is never reported.
void ShowException(const std::exception& e);
void ShowErrorText(const std::string& message);  // 8-bit text
// True once an error went to the general error report in batch mode; the batch run then ends
// with a non-zero exit status.
bool ErrorReported();
// Runs f and sends whatever it raises to the general error report.
void Guarded(const std::function<void()>& f);

// Installs the screen cursor and the main-thread test into the database layer.
void InstallScreenHooks();

}  // namespace attestbud
