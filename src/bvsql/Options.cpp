// Parsing bvsql's command line.
#include "bvsql/Options.h"

#include "core/Text.h"

namespace bvsql {

const char* UsageText() {
  return R"USAGE(bvsql - run SQL statements through a Brovaktare gateway

Usage:
  bvsql -h HOST [-p PORT] -d DATASOURCE [-U USER] [--param NAME=VALUE | --param NAME:int=VALUE ...]
        [--format table|csv] [--trace] [-c SQL]

Options:
  -h, --host HOST          gateway host name or address
  -p, --port PORT          gateway TCP port (default 8888)
  -d, --datasource NAME    data source that the gateway opens
  -U, --user USER          user name for the data source
  --param NAME=VALUE       value of the parameter :NAME, as text
  --param NAME:int=VALUE   value of the parameter :NAME, as an integer
                           (repeat --param for each parameter; every statement takes the
                           values of the parameters it names, and parameters without a
                           value are sent as null)
  --format table|csv       result rows as an aligned table (default) or as CSV
  --trace                  print each statement's trace line (time and text) to standard error
  -c SQL                   run this one statement; without -c, statements are read from
                           standard input, one per line (empty lines are skipped)
  --help                   show this text

Password:
  The password is taken from the environment variable BVSQL_PASSWORD. When it is not set and
  a user is given, bvsql asks for it without echo, but only when standard input is a terminal.
  The password is never accepted on the command line.

Output:
  Rows are written in UTF-8 as a table followed by the row count, e.g. "(3 rows)". In CSV
  output the first line holds the column names, a null value is an empty field and an empty
  text is ""; the row count then goes to standard error, so that standard output stays CSV.
  A statement that returns no rows prints the rows it affected, e.g. "(2 rows affected)".

Exit status:
  0 when every statement ran; 1 after an error, which is written to standard error (the first
  failing statement ends the run).
)USAGE";
}

namespace {

// The split is at the first "=", so a value may contain "=": "note=a=b" gives value "a=b". A type
// suffix follows the first ":", so "id:int=42" gives name "id", an integer flag and "42". "=x"
// fails because eq is 0. ":int=1" passes the suffix step but ends with an empty name. Integer
// values must parse as 64-bit; text values may be empty.
ParamArg ParseParam(const std::string& arg) {
  size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError("--param needs NAME=VALUE or NAME:int=VALUE, not '" + arg + "'");
  ParamArg p;
  p.Name = arg.substr(0, eq);
  p.Value = arg.substr(eq + 1);
  size_t colon = p.Name.find(':');
  if (colon != std::string::npos) {
    std::string kind = p.Name.substr(colon + 1);
    if (kind != "int")
      throw UsageError("unknown parameter kind '" + kind + "' (only int is known)");
    p.Name.erase(colon);
    p.Integer = true;
    if (!core::TryStrToInt64(p.Value))
      throw UsageError("--param " + p.Name + ": '" + p.Value + "' is not an integer");
  }
  if (p.Name.empty()) throw UsageError("--param needs a parameter name");
  return p;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // value() moves i past the value it returns, so a value beginning with "-" is still taken as
    // one, as in "-c -x".
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--help") {
      // A repeated option replaces the earlier one, except --param, which adds to the list. --help
      // is checked after the loop, so a bad argument anywhere still throws.
      o.Help = true;
    } else if (a == "-h" || a == "--host") {
      o.Host = value();
    } else if (a == "-p" || a == "--port") {
      std::string v = value();
      auto port = core::TryStrToInt(v);
      // Ports are accepted only from 1 to 65535.
      if (!port || *port < 1 || *port > 65535) throw UsageError("invalid port '" + v + "'");
      o.Port = *port;
    } else if (a == "-d" || a == "--datasource") {
      o.DataSource = value();
    } else if (a == "-U" || a == "--user") {
      o.User = value();
    } else if (a == "--param") {
      o.Params.push_back(ParseParam(value()));
    } else if (a == "--format") {
      std::string v = value();
      if (v == "table")
        o.Format = OutputFormat::Table;
      else if (v == "csv")
        o.Format = OutputFormat::Csv;
      else
        throw UsageError("unknown format '" + v + "' (table or csv)");
    } else if (a == "--trace") {
      o.Trace = true;
    } else if (a == "-c" || a == "--command") {
      o.Command = value();
    } else if (a == "-W" || a == "--password") {
      // These flags are recognised only in order to be refused with a pointer to BVSQL_PASSWORD.
      throw UsageError("the password is not taken from the command line; set BVSQL_PASSWORD");
    } else {
      throw UsageError("unknown argument '" + a + "'");
    }
  }
  // With --help, host and data source are not required.
  if (o.Help) return o;
  if (o.Host.empty()) throw UsageError("a gateway host is needed (-h HOST)");
  if (o.DataSource.empty()) throw UsageError("a data source is needed (-d DATASOURCE)");
  return o;
}

}  // namespace bvsql
