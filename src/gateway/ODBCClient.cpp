// TODBCClient: the gateway command protocol over one TCP connection, with reconnect and retry.
#include "gateway/ODBCClient.h"

#include <algorithm>
#include <cstring>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "gateway/GatewayMessages.h"
#include "gateway/RowStream.h"
#include "gateway/Transport.h"
#include "gateway/XMLParser.h"

namespace gateway {

namespace {

// Both values go to SetKeepAlive at the end of construction, as idle time before probing and the
// interval between probes.
constexpr int kKeepAliveIdleMs = 60000;
constexpr int kKeepAliveIntervalMs = 1000;

bool IsGatewayFull(const std::string& greeting) {
  // A greeting whose first three characters are "300" makes both the constructor and Reconnect
  // raise msg::GatewayFull.
  return greeting.compare(0, 3, "300") == 0;
}

// Runs one exchange; when the connection broke under it, reconnects and runs it once more.
// A graceful close by the gateway counts as broken unless `retryGraceful` is false.
template <typename Step>
auto RetryOnce(TODBCClient& client, bool retryGraceful, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const core::ESocketError& e) {
    // Only ESocketError leads to a retry; other exceptions, such as EReplyError for an unaccepted
    // code, pass straight to the caller.
    if (!retryGraceful && e.GracefulClose()) throw;
  }
  // Reconnect reopens the socket and the last database, then the step runs a second time; an
  // exception from that second run reaches the caller, so there is at most one retry.
  client.Reconnect();
  return step();
}

std::string Join(const core::TStringList* list, char separator) {
  std::string out;
  // A null list gives an empty string; ["1","x"] with ',' gives "1,x".
  if (!list) return out;
  for (int i = 0; i < list->Count(); ++i) {
    if (i > 0) out += separator;
    out += (*list)[i];
  }
  return out;
}

std::string DoubleQuoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    // Each embedded double quote is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// name=value split at the first "="; a line without one is all name.
std::pair<std::string, std::string> SplitNameValue(const std::string& line) {
  // Splitting at the first '=' turns "a=b=c" into name "a" and value "b=c".
  size_t eq = line.find('=');
  if (eq == std::string::npos) return {line, std::string()};
  return {line.substr(0, eq), line.substr(eq + 1)};
}

}  // namespace

std::string FlattenStatement(std::string_view statement) {
  // Each CR LF pair becomes one space because a command must fit on one line, which WriteLine ends
  // with CR LF.
  return core::StringReplaceAll(statement, "\r\n", " ", false);
}

bool GreetingSelectsExecSQL2(std::string_view greeting) {
  // std::string compares bytes as unsigned characters; a longer text with the same start is
  // greater.
  return core::UpperCase(greeting) > std::string("200 BROVAKTARE 1.7");
}

TODBCClient::TODBCClient(std::string host, int32_t connectTimeout, uint16_t port)
    : host_(std::move(host)), port_(port), connectTimeout_(connectTimeout) {
  auto socket = std::make_unique<TGatewaySocket>();
  try {
    // A connect failure is wrapped in EODBCError with the host and the socket's message; socket_
    // and connected_ are set only after the connect succeeds.
    socket->Connect(host_, port_, connectTimeout_);
  } catch (const core::ESocketError& e) {
    throw core::EODBCError(core::Format(msg::UnableToConnect, {host_, e.Message()}));
  }
  socket_ = std::move(socket);
  connected_ = true;
  // The greeting is kept because ExecSQL chooses its command from it.
  greeting_ = ReadLine();
  if (IsGatewayFull(greeting_)) throw core::Exception(msg::GatewayFull);
  fetchSize_ = 200;
  eof_ = false;
  socket_->SetKeepAlive(kKeepAliveIdleMs, kKeepAliveIntervalMs);
}

TODBCClient::~TODBCClient() = default;

std::unique_ptr<TODBCClient> TODBCClient::Create(const std::string& host, int32_t connectTimeout,
                                                 uint16_t port) {
  return std::make_unique<TODBCClient>(host, connectTimeout, port);
}

int TODBCClient::NativeSocketHandle() const {
  // Gives -1 when no socket is held, e.g. after a failed Reconnect.
  return socket_ ? socket_->NativeHandle() : -1;
}

void TODBCClient::Reconnect() {
  // connected_ stays false until the whole reconnect succeeds, so a failure at any step leaves
  // CheckConnected raising NotConnected; a connect failure here is reported as ConnectionLost
  // rather than UnableToConnect.
  connected_ = false;
  socket_.reset();  // closing the old socket raises nothing
  auto socket = std::make_unique<TGatewaySocket>();
  try {
    socket->Connect(host_, port_, connectTimeout_);
  } catch (const core::ESocketError&) {
    throw core::EODBCError(msg::ConnectionLost);
  }
  socket_ = std::move(socket);
  greeting_ = ReadLine();
  if (IsGatewayFull(greeting_)) throw core::Exception(msg::GatewayFull);
  // The reopen line is not trimmed: empty user and password leave two trailing blanks.
  if (!databaseName_.empty())
    SendCmd("open " + databaseName_ + " " + userName_ + " " + password_, {200});
  connected_ = true;
}

void TODBCClient::CheckConnected() const {
  if (!connected_) throw core::Exception(msg::NotConnected);
}

void TODBCClient::WriteLine(std::string_view line) {
  std::string bytes;
  bytes.reserve(line.size() + 2);
  bytes.append(line).append("\r\n");
  // A missing socket raises ESocketError, which RetryOnce handles like a broken connection.
  if (!socket_) throw core::ESocketError(msg::NotConnected);
  socket_->Write(bytes);
}

std::string TODBCClient::ReadLine() {
  if (!socket_) throw core::ESocketError(msg::NotConnected);
  return socket_->ReadLine();
}

TNumericReply TODBCClient::ReadReply() {
  if (!socket_) throw core::ESocketError(msg::NotConnected);
  return socket_->ReadReply();
}

TNumericReply TODBCClient::SendCmd(std::string_view line, std::initializer_list<int> accepted) {
  WriteLine(line);
  TNumericReply reply = ReadReply();
  // An empty accepted list takes any code; otherwise a code outside it raises EReplyError with the
  // code and text, e.g. 512 when only 200 is accepted.
  if (accepted.size() > 0 &&
      std::find(accepted.begin(), accepted.end(), reply.Code) == accepted.end())
    throw core::EReplyError(reply.Code, reply.Text());
  return reply;
}

TNumericReply TODBCClient::SendCmdRetry(std::string_view line, std::initializer_list<int> accepted,
                                        RetryOn rule) {
  // SocketErrorOrClose also retries after a graceful close by the gateway; SocketErrorOnly lets a
  // graceful close reach the caller.
  return RetryOnce(*this, rule == RetryOn::SocketErrorOrClose,
                   [&] { return SendCmd(line, accepted); });
}

void TODBCClient::OpenDatabase(const std::string& database, const std::string& user,
                               const std::string& password) {
  CheckConnected();
  // Any reply code is accepted here and one other than 200 is reported as the database not found
  // on host_; name, user and password are kept only after success, for Reconnect to reopen with.
  TNumericReply reply = SendCmd(core::Trim("open " + database + " " + user + " " + password), {});
  if (reply.Code != 200)
    throw core::Exception(core::Format(msg::DatabaseNotFound, {database, host_}));
  databaseName_ = database;
  userName_ = user;
  password_ = password;
}

void TODBCClient::OpenResult(const TNumericReply& reply, int32_t firstFetch) {
  std::string text = reply.Text();
  // The field definitions arrive as XML, either inline in the reply text or on the following line.
  std::string document = text.starts_with("<?xml") ? std::move(text) : ReadLine();
  values_.clear();
  ReadFieldDefs(document, fieldDefs_);
  fieldCount_ = static_cast<int32_t>(fieldDefs_.size());
  // Fetch asks for firstFetch rows; unless that reports the end, Next decodes the first row into
  // values_, so FetchRow always starts with a current row.
  eof_ = Fetch(firstFetch);
  if (!eof_) Next();
}

void TODBCClient::Query(std::string_view statement) {
  // fieldCount_ is reset first so a statement without a result leaves no columns.
  fieldCount_ = 0;
  TNumericReply reply = SendCmdRetry("sql " + FlattenStatement(statement), {200, 201, 512});
  // Code 200 opens a result fetching one row first; 201 gives the affected row count on the next
  // line, then one more line is read and dropped; 512 raises with the reply text.
  switch (reply.Code) {
    case 200:
      OpenResult(reply, 1);
      break;
    case 201:
      rowsAffected_ = core::StrToInt(ReadLine());
      ReadLine();
      break;
    default:
      throw core::Exception(reply.Text());
  }
}

void TODBCClient::ExecSQL(std::string_view statement) {
  CheckConnected();
  fieldCount_ = 0;
  const bool v2 = GreetingSelectsExecSQL2(greeting_);
  std::string line = (v2 ? "execsql2 " : "execsql ") + FlattenStatement(statement);
  TNumericReply reply = SendCmdRetry(line, {200, 512});
  if (reply.Code == 512) throw core::Exception(reply.Text());
  // With execsql2 the affected row count is the reply's first line, 0 when it is not a number; the
  // older command sends it on the following line, followed by one more line.
  if (v2) {
    rowsAffected_ = core::StrToIntDef(reply.FirstLine(), 0);
  } else {
    rowsAffected_ = core::StrToInt(ReadLine());
    ReadLine();
  }
}

void TODBCClient::ExecBatch(const core::TStringList& lines) {
  CheckConnected();
  // The batch goes in one write as "sqlbatch", each line and a lone "." terminator, all ended by
  // CR LF; the retry covers both write and read, so a reconnect resends the whole payload.
  std::string payload = "sqlbatch\r\n";
  for (const std::string& line : lines) payload.append(line).append("\r\n");
  payload += ".\r\n";
  std::string answer = RetryOnce(*this, true, [&] {
    if (!socket_) throw core::ESocketError(msg::NotConnected);
    socket_->Write(payload);
    return ReadLine();
  });
  // An answer line starting with "512" raises EODBCError carrying that line.
  if (answer.compare(0, 3, "512") == 0) throw core::EODBCError(answer);
}

std::vector<std::string> TODBCClient::ReadOutputLines(std::string first) {
  std::vector<std::string> lines;
  // Collects lines from one already read up to the "." terminator, which is not kept; a first line
  // of "." gives an empty list.
  for (std::string line = std::move(first); line != "."; line = ReadLine())
    lines.push_back(std::move(line));
  return lines;
}

void TODBCClient::ExecPrepared(core::TStringList* values) {
  CheckConnected();
  // With values given, a 201 reply puts the row count first, then name=value output lines up to
  // "." are stored into values by name.
  TNumericReply reply = SendCmdRetry("exec " + Join(values, ','), {200, 201});
  if (values) {
    std::string line = ReadLine();
    if (reply.CodeText == "201") {
      rowsAffected_ = core::StrToInt(line);
      line = ReadLine();
    }
    for (const std::string& out : ReadOutputLines(std::move(line))) {
      auto [name, value] = SplitNameValue(out);
      values->SetValue(name, value);
    }
  }
  // A 200 reply then opens a result whose first fetch is fetchSize_ rows.
  if (core::SameText(reply.CodeText, "200")) OpenResult(reply, fetchSize_);
}

void TODBCClient::CallProc(const std::string& name, core::TStringList* params) {
  CheckConnected();
  // The line is the name, a comma, then each parameter's ValueFromIndex double-quoted and
  // comma-separated; with no parameters it ends in the comma, e.g. "call p,".
  std::string line = "call " + name + ",";
  if (params) {
    for (int i = 0; i < params->Count(); ++i) {
      if (i > 0) line += ',';
      line += DoubleQuoted(params->ValueFromIndex(i));
    }
  }
  TNumericReply reply = SendCmdRetry(line, {200, 201});
  if (params) {
    std::string first = ReadLine();
    if (reply.CodeText == "201") {
      rowsAffected_ = core::StrToInt(first);
      first = ReadLine();
    }
    std::vector<std::string> outputs = ReadOutputLines(std::move(first));
    // Output lines match parameters by position: an empty value deletes that parameter, any other
    // value replaces it under the existing name, and outputs beyond the parameter count are
    // appended as given.
    for (size_t i = 0; i < outputs.size(); ++i) {
      const int at = static_cast<int>(i);
      if (params->Count() > at) {
        std::string value = SplitNameValue(outputs[i]).second;
        if (value.empty())
          params->Delete(at);
        else
          (*params)[at] = params->Names(at) + "=" + value;
      } else {
        params->Add(outputs[i]);
      }
    }
  }
  // Every call ends with "clear", which must be answered with 200.
  SendCmd("clear", {200});
}

void TODBCClient::PrepareStatement(std::string_view statement) {
  CheckConnected();
  fieldCount_ = 0;
  SendCmd("prep " + FlattenStatement(statement), {200});
}

void TODBCClient::ClearStatement() {
  CheckConnected();
  // CheckConnected stays outside the try, so a client that is not connected still raises
  // NotConnected.
  try {
    SendCmd("clear", {});
  } catch (const std::exception&) {
    // Discarding a result is best effort: a broken connection shows at the next command.
  }
}

void TODBCClient::StartTransaction() {
  CheckConnected();
  // Transaction commands use SendCmd without RetryOnce, so a socket error here reaches the caller.
  SendCmd("tran start", {200});
}

void TODBCClient::Commit() {
  CheckConnected();
  SendCmd("tran commit", {200});
}

void TODBCClient::Rollback() {
  CheckConnected();
  SendCmd("tran rollback", {200});
}

void TODBCClient::SysRequest(TcsSysRequest kind, const std::string& argument,
                             core::TStringList& lines) {
  CheckConnected();
  std::string line;
  // The requests for data source, database names and custom data end with a blank and carry no
  // argument; only the table, index, index field and default index field requests append it.
  switch (kind) {
    case srGetConfig:
      line = "sys getconfig";
      break;
    case srSetConfig:
      line = "sys setconfig";
      break;
    case srDataSourceNames:
      line = "sys datasourcenames ";
      break;
    case srDatabaseNames:
      line = "sys databasenames ";
      break;
    case srTableNames:
      line = "sys tablenames " + argument;
      break;
    case srIndexNames:
      line = "sys indexnames " + argument;
      break;
    case srIndexFields:
      line = "sys indexfields " + argument;
      break;
    case srDefaultIndexFields:
      line = "sys defaultindexfields " + argument;
      break;
    case srCustomData:
      line = "sys customdata ";
      break;
  }
  SendCmdRetry(line, {200}, RetryOn::SocketErrorOnly);
  // For srSetConfig the lines are input, sent CR LF ended after the accepted command, and nothing
  // is read back; for the other requests, reply lines up to "." are appended to lines.
  if (kind == srSetConfig) {
    std::string payload;
    for (const std::string& l : lines) payload.append(l).append("\r\n");
    if (!payload.empty()) socket_->Write(payload);
    return;
  }
  for (std::string l = ReadLine(); l != "."; l = ReadLine()) lines.Add(std::move(l));
}

bool TODBCClient::Fetch(int32_t count) {
  // Each call discards the previous block; a 522 reply means no more rows and no block follows,
  // and the result is true only then.
  block_.clear();
  blockPos_ = 0;
  TNumericReply reply = SendCmd("get " + core::IntToStr(count), {200, 522});
  if (reply.Code != 522) block_ = socket_->ReadBlock();
  blockPos_ = 0;
  return reply.Code == 522;
}

void TODBCClient::Next() {
  // Calling again after the end raises ReadPastEof.
  if (eof_) throw core::EODBCError(msg::ReadPastEof);
  if (blockPos_ >= block_.size()) eof_ = Fetch(fetchSize_);
  if (eof_) return;
  // Rows in a block are NUL-separated: the text up to the next NUL, or the block end, is one row,
  // and the position steps past the NUL; for a block "a\0b\0" this gives "a", then "b", then
  // position 4 equals the size and the next call fetches fetchSize_ more rows.
  const char* start = block_.data() + blockPos_;
  size_t left = block_.size() - blockPos_;
  const void* nul = std::memchr(start, '\0', left);
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : left;
  SplitRow(std::string_view(start, length), values_);
  blockPos_ += length + 1;
}

bool TODBCClient::FetchRow(const TRecordLayout& layout, TRecordStore& store) {
  // The row already in values_ is decoded before advancing, so after the last row is returned the
  // next call gives false.
  if (eof_) return false;
  DecodeRow(values_, layout, store);
  Next();
  return true;
}

}  // namespace gateway
