// The command line of bvsql: options, parameter values and the usage text.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bvsql {

enum class OutputFormat { Table, Csv };

// One --param: NAME=VALUE is text, NAME:int=VALUE an integer.
struct ParamArg {
  std::string Name;
  bool Integer = false;
  std::string Value;
};

struct Options {
  std::string Host;
  int Port = 8888;
  std::string DataSource;
  std::string User;
  std::vector<ParamArg> Params;
  OutputFormat Format = OutputFormat::Table;
  bool Trace = false;
  std::optional<std::string> Command;  // -c; otherwise statements come from standard input
  bool Help = false;
};

// A command line that cannot be used; the message says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Options ParseOptions(const std::vector<std::string>& args);
const char* UsageText();

}  // namespace bvsql
