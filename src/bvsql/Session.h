// A bvsql session: one gateway database and the statements run through a query on it.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "bvsql/Options.h"
#include "gateway/csDatabase.h"

namespace bvsql {

class Session {
 public:
  // The password is held only in the database's connection parameters.
  Session(const Options& options, const std::string& password, std::ostream& out,
          std::ostream& err);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one statement (UTF-8 text) and prints its rows or its count; errors are thrown.
  void RunStatement(const std::string& sqlUtf8);
  // Runs -c, or every non-blank line of `in`; stops at the first error, which goes to the
  // error stream. Returns the exit status.
  int Run(std::istream& in);

 private:
  Options options_;
  std::ostream& out_;
  std::ostream& err_;
  gateway::TcsDatabase database_;
};

}  // namespace bvsql
