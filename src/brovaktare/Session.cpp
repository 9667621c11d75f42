// The command loop of one client and the answers to each command.
#include "brovaktare/Session.h"

#include <arpa/inet.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "brovaktare/Catalog.h"
#include "brovaktare/Log.h"
#include "brovaktare/WireText.h"
#include "core/Clock.h"
#include "core/Text.h"

namespace brovaktare {

namespace {

// Bounds of one "get" block: rows asked for and bytes gathered before the block is sent.
constexpr size_t MaxRowsPerBlock = 100000;
// Get passes this byte bound to FetchBlock, and it caps the row count separately with
// MaxRowsPerBlock. So "get 500000" asks for at most 100000 rows, and fewer once the gathered rows
// reach this many bytes.
constexpr size_t MaxBlockBytes = 16 * 1024 * 1024;

// A command refused with a reply code of its own.
struct CommandError : std::runtime_error {
  // Handlers throw this and Dispatch catches it. Dispatch writes "code text" as the reply line and
  // returns the code for the log. For example, CommandError(503, "No result set is open") becomes
  // the line "503 No result set is open".
  CommandError(int c, const std::string& text) : std::runtime_error(text), code(c) {}
  int code;
};

// The client went away (or idled, or overran the line limit) in the middle of a command.
struct SessionEnd : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Both parts are views into the caller's string, so they stay valid only while that string is
// unchanged. In Run they point into `line`, which the next read overwrites.
struct Split {
  std::string_view word, rest;
};

// Splits at the first blank only. "db user pass" gives word "db" and rest "user pass". Text with
// no blank is all word with an empty rest, and a leading blank gives an empty word.
Split SplitWord(std::string_view s) {
  size_t blank = s.find(' ');
  if (blank == std::string_view::npos) return {s, {}};
  return {s.substr(0, blank), s.substr(blank + 1)};
}

// A driver count can be negative or larger than an int, so both ends are clamped. -1 is sent as
// "0", and a count above INT_MAX is sent as "2147483647".
std::string CountText(SQLLEN n) {
  return std::to_string(std::clamp<SQLLEN>(n, 0, INT_MAX));
}

// Each driver message goes from UTF-8 to wire text and is flattened to one line, so that
// ReplyLines can give every message a reply line of its own.
std::vector<std::string> WireLines(const std::vector<std::string>& driverTexts) {
  std::vector<std::string> lines;
  for (const auto& t : driverTexts) lines.push_back(OneLine(ToWire(t)));
  return lines;
}

}  // namespace

// Only references to the configuration and the channel are kept, so both must outlive the session.
// RunSession creates the channel before the session and destroys it after.
Session::Session(const ServerConfig& config, Channel& channel, int id)
    : config_(config), channel_(channel), id_(id) {}

// The rollback inside CloseDatabase can throw. An exception must not leave a destructor, so
// everything is caught here.
Session::~Session() {
  try {
    CloseDatabase();
  } catch (...) {
    // The connection is freed regardless; nothing more to do for a failing rollback.
  }
}

// Order matters: the cursor and the statements are released before the connection they were made
// on, and an open transaction is rolled back before db_ goes. The flag is cleared before
// EndTransaction, so a throwing rollback does not leave it set. preparedMarkers_ goes back to -1,
// meaning no marker count is known.
void Session::CloseDatabase() {
  result_.reset();
  prepared_.reset();
  preparedMarkers_ = -1;
  query_.reset();
  if (db_ && inTransaction_) {
    inTransaction_ = false;
    db_->EndTransaction(false);
  }
  inTransaction_ = false;
  db_.reset();
  dbName_.clear();
}

// Each pass reads one line, dispatches it, flushes the reply and logs the command with its code
// and elapsed milliseconds. The loop ends only on a read result other than Line, or on a
// SessionEnd from a command that reads further lines. Socket errors rethrown by Dispatch leave Run
// as exceptions.
std::string Session::Run() {
  channel_.Write(std::string(Greeting) + "\r\n");
  channel_.Flush();
  std::string line;
  for (;;) {
    switch (channel_.ReadLine(line, MaxCommandLine)) {
      case Channel::ReadResult::Line:
        break;
      case Channel::ReadResult::Closed:
        return "closed by the client";
      case Channel::ReadResult::TimedOut:
        return "idle time-out";
      // The 500 reply is flushed before Linger is called and the session returns. The rest of the
      // over-long line is never taken as a command.
      case Channel::ReadResult::TooLong:
        Reply(500, "Command line longer than " + std::to_string(MaxCommandLine) + " bytes");
        channel_.Flush();
        channel_.Linger();
        return "command line too long";
    }
    auto [word, rest] = SplitWord(line);
    std::string logged;
    // The time is read again only after the flush, so the logged duration covers both running the
    // command and sending its reply.
    uint64_t start = core::GetTickCount();
    int code = 0;
    try {
      code = Dispatch(word, rest, logged);
    } catch (const SessionEnd& e) {
      return e.what();
    }
    channel_.Flush();
    Log("#" + std::to_string(id_) + " " + logged + " -> " + std::to_string(code) + " (" +
        std::to_string(core::GetTickCount() - start) + " ms)");
  }
}

// The command word is lower-cased, so "SQL" and "sql" both run Sql. `logged` starts as the command
// word, and handlers may replace it or add to it for the log line.
int Session::Dispatch(std::string_view word, std::string_view rest, std::string& logged) {
  std::string command = core::LowerCase(word);
  logged = command;
  // SessionEnd and ESocketError are rethrown before the catch-all for std::exception. Without
  // that, a lost client would get an error reply and the loop would go on reading a dead channel.
  try {
    if (command == "open") return Open(rest, logged);
    if (command == "sql") return Sql(rest);
    if (command == "get") return Get(rest);
    if (command == "execsql") return ExecSql(rest, false);
    if (command == "execsql2") return ExecSql(rest, true);
    if (command == "sqlbatch") return SqlBatch();
    if (command == "prep") return Prepare(rest);
    if (command == "exec") return ExecPrepared(rest);
    if (command == "call") return Call(rest);
    if (command == "tran") return Tran(rest);
    if (command == "sys") return Sys(rest, logged);
    if (command == "clear") {
      result_.reset();
      Reply(200, "OK");
      return 200;
    }
    // What the client sent may be anything; the log names no unknown words.
    logged = "unknown command";
    Reply(500, "Unknown command");
    return 500;
  } catch (const CommandError& e) {
    Reply(e.code, e.what());
    return e.code;
  } catch (const OdbcError& e) {
    // An ODBC failure sends one 512 line per diagnostic record. Its SQLSTATE goes only to the log,
    // as in "sql [42000]".
    ReplyLines(512, WireLines(e.Records()));
    logged += " [" + e.State() + "]";
    return 512;
  } catch (const SessionEnd&) {
    throw;
  } catch (const core::ESocketError&) {
    throw;
  } catch (const std::exception& e) {
    // Any other failure becomes a single 512 line with its message flattened.
    Reply(512, OneLine(e.what()));
    return 512;
  }
}

// Commands that need a connection call this first. Without a prior "open" they fail with 512
// before changing any state; for example, Sql then keeps an open result.
Connection& Session::Db() {
  if (!db_) throw CommandError(512, "No database is open");
  return *db_;
}

// Run flushes the channel after each command, so all reply lines of one command go out together.
void Session::Reply(int code, std::string_view text) {
  channel_.Write(std::to_string(code) + " " + std::string(text) + "\r\n");
}

// Every line but the last uses "code-text" and the last uses "code text": two records give
// "512-first" and then "512 second". An empty list still yields "512 Error", so the client always
// gets a final line.
void Session::ReplyLines(int code, const std::vector<std::string>& lines) {
  if (lines.empty()) return Reply(code, "Error");
  for (size_t i = 0; i < lines.size(); ++i) {
    channel_.Write(std::to_string(code) + (i + 1 < lines.size() ? "-" : " ") + lines[i] + "\r\n");
  }
}

// Inside a command, a closed, idle or over-long read cannot simply return as it does in Run.
// SessionEnd carries the reason past Dispatch to Run, which returns it as the session's end. The
// last throw covers a read result outside the switch.
std::string Session::ReadPayloadLine() {
  std::string line;
  switch (channel_.ReadLine(line, MaxCommandLine)) {
    case Channel::ReadResult::Line:
      return line;
    case Channel::ReadResult::Closed:
      throw SessionEnd("closed by the client");
    case Channel::ReadResult::TimedOut:
      throw SessionEnd("idle time-out");
    case Channel::ReadResult::TooLong:
      Reply(500, "Command line longer than " + std::to_string(MaxCommandLine) + " bytes");
      channel_.Flush();
      channel_.Linger();
      throw SessionEnd("command line too long");
  }
  throw SessionEnd("closed");
}

// The order is "name user password", split at single blanks. The password is the rest of the line
// and may contain blanks; the user cannot. User and password are converted from wire text before
// WithLogin puts them into the data source's connection string.
int Session::Open(std::string_view rest, std::string& logged) {
  auto [name, login] = SplitWord(rest);
  auto [user, password] = SplitWord(login);
  logged = "open " + OneLine(name);
  const DataSource* ds = config_.Find(name);
  // An unknown name gives 550, and a driver refusal gives 551. Only the first diagnostic record
  // goes into the 551 text, and the SQLSTATE is added to the log.
  if (!ds) throw CommandError(550, "Data source " + OneLine(name) + " is not known");
  // The new connection first: a data source that cannot be opened leaves the old one open.
  std::unique_ptr<Connection> db;
  try {
    db = std::make_unique<Connection>(
        env_, WithLogin(ds->ConnectionString, FromWire(user), FromWire(password)));
  } catch (const OdbcError& e) {
    logged += " [" + e.State() + "]";
    throw CommandError(551, "Data source " + ds->Name +
                                " cannot be opened: " + OneLine(ToWire(e.Records().front())));
  }
  // The old connection is closed only once the new one exists. Closing it rolls back its
  // transaction and drops its result and prepared statement.
  CloseDatabase();
  db_ = std::move(db);
  dbName_ = ds->Name;
  Reply(200, "OK");
  return 200;
}

// With result columns, the statement becomes the open result. The cursor reads from `statement`,
// which must therefore outlive result_; this is why query_ and prepared_ are members. The
// field-definition document is built before result_ takes the cursor. For "exec", a lone "."
// follows the 200 line as the empty output section.
int Session::AnswerExecuted(Statement& statement, bool withOutputSection) {
  if (statement.NumResultCols() > 0) {
    auto cursor = std::make_unique<ResultCursor>(statement);
    std::string document = FieldDefsDocument(cursor->Columns());
    result_ = std::move(cursor);
    Reply(200, document);
    if (withOutputSection) channel_.Write(".\r\n");
    return 200;
  }
  // The count, then a closing line (for "exec ": the end of the empty output section).
  channel_.Write("201 OK\r\n" + CountText(statement.RowCount()) + "\r\n.\r\n");
  return 201;
}

int Session::Sql(std::string_view statement) {
  Connection& db = Db();
  // The cursor may read from query_, so it is dropped before query_ runs again. A blank statement
  // is refused after this point, so it still closes an open result.
  result_.reset();
  if (core::Trim(statement).empty()) throw CommandError(512, "No statement");
  if (!query_) query_ = std::make_unique<Statement>(db);
  query_->ExecDirect(FromWire(statement));
  return AnswerExecuted(*query_, false);
}

int Session::Get(std::string_view count) {
  // The count is trimmed before parsing, so "0", "-3" or any text give 501. The cap of
  // MaxRowsPerBlock is applied after this check.
  auto rows = core::TryStrToInt(core::Trim(count));
  if (!rows || *rows <= 0) throw CommandError(501, "Row count must be a positive number");
  if (!result_) throw CommandError(503, "No result set is open");
  std::string block;
  size_t fetched = 0;
  try {
    // FetchBlock returns how many rows it put into `block`, stopping at the row or byte bound. A
    // fetch that fails drops the result, so the next "get" gives 503.
    fetched = result_->FetchBlock(std::min<size_t>(*rows, MaxRowsPerBlock), MaxBlockBytes, block);
    if (block.size() > INT32_MAX) throw core::Exception("A row is too large to be sent");
  } catch (...) {
    // A result that failed midway cannot be continued.
    result_.reset();
    throw;
  }
  // An exhausted result is closed with 522, so another "get" then answers 503.
  if (fetched == 0) {
    result_.reset();
    Reply(522, "No more rows");
    return 522;
  }
  Reply(200, std::to_string(fetched) + " rows");
  // After "200 N rows", a 4-byte big-endian length precedes the raw block. For example, 250 bytes
  // go out as 00 00 00 FA followed by the bytes; the INT32_MAX check keeps the length within 32
  // bits.
  uint32_t length = htonl(static_cast<uint32_t>(block.size()));
  channel_.Write(std::string_view(reinterpret_cast<const char*>(&length), sizeof length));
  channel_.Write(block);
  return 200;
}

// The Statement here is local and freed on return, so query_ and an open result are untouched. A
// statement that produced columns reports count 0. "execsql2" puts the count in the reply line
// ("200 5"); "execsql" sends "200 OK", the count line and ".".
int Session::ExecSql(std::string_view statement, bool countInReply) {
  Connection& db = Db();
  if (core::Trim(statement).empty()) throw CommandError(512, "No statement");
  Statement s(db);
  s.ExecDirect(FromWire(statement));
  std::string count = CountText(s.NumResultCols() > 0 ? 0 : s.RowCount());
  if (countInReply) {
    Reply(200, count);
  } else {
    channel_.Write("200 OK\r\n" + count + "\r\n.\r\n");
  }
  return 200;
}

// Lines are read until a lone "." even without a database or after a failure, so the following
// commands stay in step with the client. Blank lines are neither run nor counted.
int Session::SqlBatch() {
  // Statements run as they arrive; after a failure the rest is read and skipped.
  std::string failure = db_ ? "" : "No database is open";
  int executed = 0;
  for (;;) {
    std::string line = ReadPayloadLine();
    if (line == ".") break;
    // Once `failure` holds text, later lines are skipped. Only the records of the first failing
    // statement are joined with blanks into the one 512 line, and the count of statements that ran
    // before it is not reported.
    if (!failure.empty() || core::Trim(line).empty()) continue;
    try {
      Statement s(*db_);
      s.ExecDirect(FromWire(line));
      ++executed;
    } catch (const OdbcError& e) {
      for (const auto& r : WireLines(e.Records())) failure += (failure.empty() ? "" : " ") + r;
    }
  }
  if (!failure.empty()) {
    Reply(512, failure);
    return 512;
  }
  Reply(200, std::to_string(executed) + " statements");
  return 200;
}

int Session::Prepare(std::string_view statement) {
  Connection& db = Db();
  // The old prepared statement, and any result that may read from it, go first. A failing "prep"
  // therefore leaves nothing prepared, and a later "exec" gets 503.
  result_.reset();
  prepared_.reset();
  preparedMarkers_ = -1;
  if (core::Trim(statement).empty()) throw CommandError(512, "No statement");
  auto s = std::make_unique<Statement>(db);
  s->Prepare(FromWire(statement));
  // NumParams gives the marker count that "exec" checks the values against.
  preparedMarkers_ = s->NumParams();
  prepared_ = std::move(s);
  Reply(200, "OK");
  return 200;
}

int Session::ExecPrepared(std::string_view text) {
  if (!prepared_) throw CommandError(503, "No statement is prepared");
  result_.reset();
  // The check is skipped when preparedMarkers_ is negative. With 2 markers, a single value gives
  // 512 "The statement takes 2 parameters, 1 were given".
  auto values = SplitExecValues(text, preparedMarkers_);
  if (preparedMarkers_ >= 0 && values.size() != static_cast<size_t>(preparedMarkers_))
    throw CommandError(512, "The statement takes " + std::to_string(preparedMarkers_) +
                                " parameters, " + std::to_string(values.size()) + " were given");
  for (auto& v : values) v = FromWire(v);
  // The previous execution's cursor is closed before rebinding. preparedValues_ is a member, so
  // the bound values stay alive for as long as the statement uses them.
  prepared_->CloseCursor();
  preparedValues_.Bind(*prepared_, std::move(values));
  prepared_->Execute();
  return AnswerExecuted(*prepared_, true);
}

// The procedure name is pasted into the call text, not bound, so it is checked first. Directions
// are looked up by position in ProcedureParams; values past the known parameters are bound as
// input. Three values give "{call name(?,?,?)}".
int Session::Call(std::string_view rest) {
  Connection& db = Db();
  CallRequest call = ParseCall(rest);
  if (!IsProcedureName(call.Procedure)) throw CommandError(512, "Invalid procedure name");
  auto params = ProcedureParams(db, call.Procedure);
  std::vector<SQLSMALLINT> directions;
  bool anyOutput = false;
  std::vector<std::string> values;
  for (size_t i = 0; i < call.Values.size(); ++i) {
    SQLSMALLINT d = i < params.size() ? params[i].Direction : SQL_PARAM_INPUT;
    anyOutput = anyOutput || d != SQL_PARAM_INPUT;
    directions.push_back(d);
    values.push_back(FromWire(call.Values[i]));
  }
  std::string sql = "{call " + call.Procedure + "(";
  for (size_t i = 0; i < values.size(); ++i) sql += i ? ",?" : "?";
  sql += ")}";

  Statement s(db);
  ParameterSet bound;
  bound.Bind(s, std::move(values), directions);
  s.ExecDirect(sql);
  // The row count is taken from the first result, before MoreResults moves past it.
  SQLLEN count = s.NumResultCols() > 0 ? 0 : s.RowCount();
  // Output values are there once every result of the call has been passed over.
  while (s.MoreResults()) {
  }
  std::string reply = "201 OK\r\n" + CountText(count) + "\r\n";
  // Output parameters add one "name=value" line per bound value; unnamed ones become P1, P2 and so
  // on. The reply always ends with ".".
  if (anyOutput) {
    for (size_t i = 0; i < bound.Count(); ++i) {
      std::string name = i < params.size() && !params[i].Name.empty() ? params[i].Name
                                                                      : "P" + std::to_string(i + 1);
      std::string value;
      bound.Value(i, value);
      reply += OneLine(ToWire(name)) + "=" + OneLine(ToWire(value)) + "\r\n";
    }
  }
  channel_.Write(reply + ".\r\n");
  return 201;
}

int Session::Tran(std::string_view action) {
  Connection& db = Db();
  // "start" turns autocommit off. "commit" or "rollback" ends the transaction and turns autocommit
  // back on. A second start, or an end without a start, gives 503. If EndTransaction throws, the
  // flag stays set.
  std::string a = core::LowerCase(core::Trim(action));
  if (a == "start") {
    if (inTransaction_) throw CommandError(503, "A transaction is already active");
    db.SetAutoCommit(false);
    inTransaction_ = true;
  } else if (a == "commit" || a == "rollback") {
    if (!inTransaction_) throw CommandError(503, "No transaction is active");
    db.EndTransaction(a == "commit");
    inTransaction_ = false;
    db.SetAutoCommit(true);
  } else {
    throw CommandError(500, "Unknown transaction command");
  }
  Reply(200, "OK");
  return 200;
}

int Session::Sys(std::string_view rest, std::string& logged) {
  auto [word, arg] = SplitWord(rest);
  std::string request = core::LowerCase(word);
  static const std::vector<std::string> known = {
      "getconfig",  "setconfig",   "datasourcenames",    "databasenames", "tablenames",
      "indexnames", "indexfields", "defaultindexfields", "customdata"};
  bool isKnown = std::find(known.begin(), known.end(), request) != known.end();
  // Like Dispatch, the log names only known requests; any other word is logged as "sys (unknown)".
  // Configuration names go into `lines` as they are, while driver names are converted by
  // WireLines.
  logged = isKnown ? "sys " + request : "sys (unknown)";
  std::vector<std::string> lines;  // wire text
  auto fromDriver = [&](const std::vector<std::string>& names) { lines = WireLines(names); };
  if (request == "getconfig") {
    std::string names;
    // Names are joined with commas, as in "DataSources=a,b".
    for (const auto& ds : config_.DataSources) names += (names.empty() ? "" : ",") + ds.Name;
    lines = {"Version=1.8", "MaxConnections=" + std::to_string(config_.MaxConnections),
             "IdleTimeout=" + std::to_string(config_.IdleTimeout.count()), "DataSources=" + names};
  } else if (request == "setconfig") {
    throw CommandError(502, "The configuration cannot be changed over the connection");
  } else if (request == "datasourcenames") {
    for (const auto& ds : config_.DataSources) lines.push_back(ds.Name);
  } else if (request == "customdata") {
    // Only the first configured data source is named, and nothing is sent when none is configured.
    if (!config_.DataSources.empty()) lines.push_back("DB=" + config_.DataSources.front().Name);
  } else if (request == "databasenames") {
    fromDriver(DatabaseNames(Db()));
  } else if (request == "tablenames") {
    std::string trimmed = core::Trim(arg);
    // An optional source word comes before the pattern. A single word is taken as the source. A
    // source equal to the open one (ignoring case) means the current catalog. Another configured
    // source gives 512, and any other word is passed as a catalog name.
    auto [source, pattern] = SplitWord(trimmed);
    std::string catalog;
    if (!source.empty() && !core::SameText(source, dbName_)) {
      if (config_.Find(source))
        throw CommandError(512, "Data source " + std::string(source) + " is not open");
      catalog = FromWire(source);
    }
    fromDriver(TableNames(Db(), catalog, FromWire(core::Trim(pattern))));
  } else if (request == "indexnames") {
    fromDriver(IndexNames(Db(), FromWire(core::Trim(arg))));
  } else if (request == "indexfields") {
    std::string_view a = arg;
    // The argument is "table;index", split at the first semicolon, with each part trimmed.
    size_t semicolon = a.find(';');
    if (semicolon == std::string_view::npos) throw CommandError(501, "Expected table;index");
    fromDriver(IndexFields(Db(), FromWire(core::Trim(a.substr(0, semicolon))),
                           FromWire(core::Trim(a.substr(semicolon + 1)))));
  } else if (request == "defaultindexfields") {
    fromDriver(DefaultIndexFields(Db(), FromWire(core::Trim(arg))));
  } else {
    throw CommandError(500, "Unknown sys request");
  }
  // The list form is "200 OK", one line per name, then "."; an empty list is just those two lines.
  std::string reply = "200 OK\r\n";
  for (const auto& line : lines) {
    // "." would end the list early; an empty name says nothing.
    if (line.empty() || line == ".") continue;
    reply += line + "\r\n";
  }
  channel_.Write(reply + ".\r\n");
  return 200;
}

// Any exception, including one from constructing the channel, becomes the logged reason. The
// session and channel are destroyed, which rolls back an open transaction, before the "closed"
// line is logged.
void RunSession(const ServerConfig& config, int socket, int id) {
  std::string reason;
  try {
    Channel channel(socket, config.IdleTimeout);
    Log("#" + std::to_string(id) + " connected from " + channel.PeerName());
    Session session(config, channel, id);
    reason = session.Run();
  } catch (const std::exception& e) {
    reason = std::string("ended by an error: ") + e.what();
  }
  Log("#" + std::to_string(id) + " closed: " + reason);
}

}  // namespace brovaktare
