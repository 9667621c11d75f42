// TODBCClient: one connection to the gateway, its command protocol and its result cursor.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Connection.h"
#include "core/StringList.h"
#include "gateway/ODBCField.h"
#include "gateway/RecordStore.h"
#include "gateway/ReplyReader.h"

namespace gateway {

class TGatewaySocket;

// The catalogue and configuration requests ("sys ..." lines), in this order.
enum TcsSysRequest {
  srGetConfig,
  srSetConfig,
  srDataSourceNames,
  srDatabaseNames,
  srTableNames,
  srIndexNames,
  srIndexFields,
  srDefaultIndexFields,
  srCustomData
};

// Every CR LF pair becomes one blank; lone CR or LF stay.
std::string FlattenStatement(std::string_view statement);
// True when the greeting announces a gateway newer than "200 BROVAKTARE 1.7" (compared as text,
// upper-cased), which takes "execsql2".
bool GreetingSelectsExecSQL2(std::string_view greeting);

// One gateway connection. Used by one caller at a time; it holds no lock and no thread affinity,
// so a pool may hand it to another thread between calls. Every operation completes or raises.
// Destroying it closes the socket without a farewell command.
class TODBCClient : public core::TcsConnection {
 public:
  // Connects to host:port within `connectTimeout` ms and reads the greeting.
  TODBCClient(std::string host, int32_t connectTimeout, uint16_t port);
  ~TODBCClient() override;
  TODBCClient(const TODBCClient&) = delete;
  TODBCClient& operator=(const TODBCClient&) = delete;

  static std::unique_ptr<TODBCClient> Create(const std::string& host, int32_t connectTimeout,
                                             uint16_t port);

  // New TCP connection, greeting, and the database reopened when one was open.
  void Reconnect();
  void OpenDatabase(const std::string& database, const std::string& user,
                    const std::string& password);
  // "sql ": afterwards either a result (FieldDefs, Values, Eof) or RowsAffected.
  void Query(std::string_view statement);
  // "execsql" or "execsql2" by the greeting; sets RowsAffected.
  void ExecSQL(std::string_view statement);
  void ExecBatch(const core::TStringList& lines);
  // "exec " for the statement registered with PrepareStatement; output values go into `values`.
  void ExecPrepared(core::TStringList* values);
  // "call "; `params` holds name=value lines, replaced by the procedure's output values.
  void CallProc(const std::string& name, core::TStringList* params);
  void PrepareStatement(std::string_view statement);
  // "clear", swallowing every error of the exchange.
  void ClearStatement();
  void StartTransaction();
  void Commit();
  void Rollback();
  // Appends the answer lines to `lines`; for srSetConfig sends `lines` instead.
  void SysRequest(TcsSysRequest kind, const std::string& argument, core::TStringList& lines);

  // "get ": loads the next block; true when the gateway has no more rows.
  bool Fetch(int32_t count);
  // Makes the next row current, fetching a block when the current one is used up.
  void Next();
  // Decodes the current row into a record and advances; false (nothing stored) at the end.
  bool FetchRow(const TRecordLayout& layout, TRecordStore& store);

  const std::string& Host() const { return host_; }
  uint16_t Port() const { return port_; }
  int32_t ConnectTimeout() const { return connectTimeout_; }
  bool Connected() const { return connected_; }
  const std::string& Greeting() const { return greeting_; }
  const std::string& DatabaseName() const { return databaseName_; }
  const std::string& UserName() const { return userName_; }
  const std::string& Password() const { return password_; }
  const TODBCFieldList& FieldDefs() const { return fieldDefs_; }
  int32_t FieldCount() const { return fieldCount_; }
  const std::vector<std::string>& Values() const { return values_; }
  bool Eof() const { return eof_; }
  int32_t RowsAffected() const { return rowsAffected_; }
  int32_t FetchSize() const { return fetchSize_; }
  void SetFetchSize(int32_t value) { fetchSize_ = value; }

  // The current socket's native handle, -1 when there is none (for checking socket options).
  int NativeSocketHandle() const;

 private:
  enum class RetryOn { SocketErrorOrClose, SocketErrorOnly };

  void CheckConnected() const;
  // Opens a TCP connection and reads the greeting; keep-alive only on the first one.
  void OpenSocket(bool first);
  void WriteLine(std::string_view line);
  std::string ReadLine();
  TNumericReply ReadReply();
  // Writes the line and reads its reply; raises EReplyError for a code not in `accepted`
  // (an empty list accepts any code).
  TNumericReply SendCmd(std::string_view line, std::initializer_list<int> accepted);
  // The same, repeated once on a new connection after a broken one.
  TNumericReply SendCmdRetry(std::string_view line, std::initializer_list<int> accepted,
                             RetryOn rule = RetryOn::SocketErrorOrClose);
  // The field-definition document (reply text or next line), then the first block and row.
  void OpenResult(const TNumericReply& reply, int32_t firstFetch);
  // Output lines name=value up to ".", starting with `first`.
  std::vector<std::string> ReadOutputLines(std::string first);

  std::string host_;
  uint16_t port_ = 0;
  int32_t connectTimeout_ = 0;
  bool connected_ = false;
  std::string greeting_;
  std::string databaseName_, userName_, password_;
  TODBCFieldList fieldDefs_;
  int32_t fieldCount_ = 0;
  std::vector<std::string> values_;
  bool eof_ = false;
  int32_t rowsAffected_ = 0;
  int32_t fetchSize_ = 200;
  std::string block_;
  size_t blockPos_ = 0;
  std::unique_ptr<TGatewaySocket> socket_;
};

}  // namespace gateway
