// One client's session: reads command lines, runs them on its data source and writes the replies.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "brovaktare/Channel.h"
#include "brovaktare/Config.h"
#include "brovaktare/Odbc.h"
#include "brovaktare/Parameters.h"
#include "brovaktare/ResultCursor.h"

namespace brovaktare {

// The longest command line accepted; a longer one ends the session.
constexpr size_t MaxCommandLine = 1024 * 1024;
constexpr std::string_view Greeting = "200 BROVAKTARE 1.8";

class Session {
 public:
  // `id` numbers the connection in the log.
  Session(const ServerConfig& config, Channel& channel, int id);
  // Rolls back an open transaction; then the statements and the connection are freed.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Greets the client and serves commands until it leaves, idles too long, sends an over-long
  // line or the connection fails. Returns why the session ended, for the log.
  std::string Run();

 private:
  // Each command writes its whole reply and returns its code for the log.
  int Dispatch(std::string_view word, std::string_view rest, std::string& logged);
  int Open(std::string_view rest, std::string& logged);
  int Sql(std::string_view statement);
  int Get(std::string_view count);
  int ExecSql(std::string_view statement, bool countInReply);
  int SqlBatch();
  int Prepare(std::string_view statement);
  int ExecPrepared(std::string_view values);
  int Call(std::string_view rest);
  int Tran(std::string_view action);
  int Sys(std::string_view rest, std::string& logged);

  Connection& Db();
  // Opens the result of an executed statement (200 with the field definitions) or reports its
  // count (201); `outputLines` follows the reply line for "exec ".
  int AnswerExecuted(Statement& statement, bool withOutputSection);
  void Reply(int code, std::string_view text);
  void ReplyLines(int code, const std::vector<std::string>& lines);
  // A payload line inside a command ("sqlbatch"); ends the session when none comes.
  std::string ReadPayloadLine();
  void CloseDatabase();

  const ServerConfig& config_;
  Channel& channel_;
  int id_;
  Environment env_;
  std::unique_ptr<Connection> db_;
  std::string dbName_;
  std::unique_ptr<Statement> query_;     // the statement of "sql " results
  std::unique_ptr<Statement> prepared_;  // the statement registered by "prep "
  int preparedMarkers_ = -1;
  ParameterSet preparedValues_;
  std::unique_ptr<ResultCursor> result_;  // the open result, on query_ or prepared_
  bool inTransaction_ = false;
};

// Serves one accepted connection (the socket's descriptor) to its end.
void RunSession(const ServerConfig& config, int socket, int id);

}  // namespace brovaktare
