// bvsql: a command-line SQL client of the Brovaktare gateway.
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bvsql/Options.h"
#include "bvsql/Session.h"

namespace {

// Reads one line from the terminal on standard input with echo switched off.
std::string PromptPassword() {
  std::cerr << "Password: " << std::flush;
  termios old{};
  // When standard input is not a terminal, tcgetattr fails. The line is then read with echo as it
  // was, and nothing is restored.
  bool restore = tcgetattr(STDIN_FILENO, &old) == 0;
  if (restore) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH discards input typed before the echo change takes effect.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  std::cerr << std::endl;
  return password;
}

}  // namespace

int main(int argc, char** argv) {
  bvsql::Options options;
  try {
    options = bvsql::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const bvsql::UsageError& e) {
    std::cerr << "bvsql: " << e.what() << "\nTry 'bvsql --help' for more information." << std::endl;
    return 1;
  }
  if (options.Help) {
    std::cout << bvsql::UsageText();
    return 0;
  }
  std::string password;
  // The environment variable takes precedence over the prompt. Without a user there is no prompt,
  // and the Session leaves an empty password out of the connection parameters.
  if (const char* env = std::getenv("BVSQL_PASSWORD"))
    password = env;
  else if (!options.User.empty() && isatty(STDIN_FILENO))
    password = PromptPassword();
  // This catches errors from building the session. Errors of statements are caught inside Run,
  // which returns the status itself.
  try {
    bvsql::Session session(options, password, std::cout, std::cerr);
    return session.Run(std::cin);
  } catch (const std::exception& e) {
    std::cerr << "bvsql: " << e.what() << std::endl;
    return 1;
  }
}
