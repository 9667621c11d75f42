// The checked ODBC wrapper: every call's return code goes through Check, handles are RAII owners.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/Exceptions.h"

namespace brovaktare {

// A failed ODBC call with the diagnostic records of its handle (texts as the driver gave them).
class OdbcError : public core::Exception {
 public:
  OdbcError(std::string state, std::vector<std::string> records);
  // The SQLSTATE of the first record ("HY000" when the driver gave none).
  const std::string& State() const { return state_; }
  const std::vector<std::string>& Records() const { return records_; }

 private:
  std::string state_;
  std::vector<std::string> records_;
};

// Raises OdbcError with the handle's diagnostics unless `rc` is SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
// or SQL_NO_DATA; returns `rc` so that callers can tell SQL_NO_DATA apart.
SQLRETURN Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call);

// Owns one ODBC handle and frees it on destruction.
class Handle {
 public:
  Handle(SQLSMALLINT type, SQLHANDLE parent);
  ~Handle();
  Handle(Handle&& other) noexcept;
  Handle& operator=(Handle&&) = delete;
  Handle(const Handle&) = delete;

  SQLHANDLE get() const { return handle_; }
  SQLRETURN Check(SQLRETURN rc, const char* call) const {
    return brovaktare::Check(rc, type_, handle_, call);
  }

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The ODBC environment (version 3 behaviour); one per process that talks to data sources.
class Environment {
 public:
  Environment();
  SQLHENV get() const { return handle_.get(); }

 private:
  Handle handle_;
};

// One connection to a data source, opened with a connection string without prompting.
class Connection {
 public:
  Connection(const Environment& env, const std::string& connectionString);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  SQLHDBC get() const { return handle_.get(); }
  void SetAutoCommit(bool on);
  void EndTransaction(bool commit);

 private:
  Handle handle_;
  bool connected_ = false;
};

// One statement handle of a connection.
class Statement {
 public:
  explicit Statement(const Connection& connection);
  SQLHSTMT get() const { return handle_.get(); }
  SQLRETURN Check(SQLRETURN rc, const char* call) const { return handle_.Check(rc, call); }

  void ExecDirect(std::string_view sql);
  void Prepare(std::string_view sql);
  void Execute();
  SQLSMALLINT NumResultCols();
  // -1 when the driver cannot tell.
  SQLSMALLINT NumParams();
  SQLLEN RowCount();
  // False when there are no more rows.
  bool Fetch();
  // False when there are no more results.
  bool MoreResults();
  // Ends an open result and unbinds the parameters; errors are ignored (nothing may be open).
  void CloseCursor() noexcept;
  void ResetParams() noexcept;

  // The whole value of column `col` as character or binary data (`cType` SQL_C_CHAR or
  // SQL_C_BINARY) into `out`, read in pieces when it is long; false for null.
  bool GetData(SQLUSMALLINT col, SQLSMALLINT cType, std::string& out);
  // A fixed-size value (integers, doubles, dates); false for null.
  bool GetFixed(SQLUSMALLINT col, SQLSMALLINT cType, void* target, SQLLEN size);
  // Text column of a catalog result (names); empty for null.
  std::string GetText(SQLUSMALLINT col);

 private:
  static constexpr SQLLEN FirstPiece = 512;
  Handle handle_;
  std::vector<char> buffer_;
};

}  // namespace brovaktare
