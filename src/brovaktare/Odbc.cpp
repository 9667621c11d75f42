// The checked ODBC wrapper: diagnostics to errors, handle ownership.
#include "brovaktare/Odbc.h"

#include <utility>

namespace brovaktare {

namespace {

// Joins the diagnostic texts with "; " to form the exception message.
std::string JoinRecords(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& r : records) {
    if (!text.empty()) text += "; ";
    text += r;
  }
  return text;
}

}  // namespace

OdbcError::OdbcError(std::string state, std::vector<std::string> records)
    : core::Exception(JoinRecords(records)),
      state_(std::move(state)),
      records_(std::move(records)) {}

SQLRETURN Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call) {
  // SQL_NO_DATA is let through so that Fetch and similar calls can test for it; every other code
  // falls through and raises.
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return rc;
  std::string firstState;
  std::vector<std::string> records;
  if (rc == SQL_INVALID_HANDLE) {
    records.push_back(std::string(call) + ": invalid handle");
  } else {
    // Records are numbered from 1; the loop stops at the first record SQLGetDiagRec cannot return.
    for (SQLSMALLINT i = 1;; ++i) {
      SQLCHAR state[6] = {};
      SQLINTEGER native = 0;
      SQLCHAR message[2048];
      SQLSMALLINT length = 0;
      SQLRETURN d =
          SQLGetDiagRec(handleType, handle, i, state, &native, message, sizeof message, &length);
      if (d != SQL_SUCCESS && d != SQL_SUCCESS_WITH_INFO) break;
      if (firstState.empty()) firstState = reinterpret_cast<char*>(state);
      // On truncation the driver reports the full length, so the length is clamped to what the
      // buffer holds.
      length = std::min<SQLSMALLINT>(length, sizeof message - 1);
      records.emplace_back(reinterpret_cast<char*>(message), length);
    }
  }
  // Fallbacks keep the error non-empty: the call's name as the message and HY000 as the state.
  if (records.empty()) records.push_back(std::string(call) + " failed");
  if (firstState.empty()) firstState = "HY000";
  throw OdbcError(firstState, std::move(records));
}

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
  SQLRETURN rc = SQLAllocHandle(type, parent, &handle_);
  // The handle is set to null so that nothing is freed later for a failed allocation.
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    // The diagnostics of a failed allocation are on the parent.
    handle_ = SQL_NULL_HANDLE;
    // A connection's parent is an environment and a statement's parent is a connection.
    SQLSMALLINT parentType = type == SQL_HANDLE_DBC    ? SQL_HANDLE_ENV
                             : type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC
                                                       : SQL_HANDLE_ENV;
    // Without a parent there are no diagnostics to read.
    if (parent == SQL_NULL_HANDLE) throw OdbcError("HY001", {"SQLAllocHandle failed"});
    // SQL_NO_DATA becomes SQL_ERROR because Check would let it through, and the allocation must
    // still raise.
    brovaktare::Check(rc == SQL_NO_DATA ? SQL_ERROR : rc, parentType, parent, "SQLAllocHandle");
  }
}

Handle::~Handle() {
  if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
}

// The source keeps a null handle, so only the new owner frees it.
Handle::Handle(Handle&& other) noexcept
    : type_(other.type_), handle_(std::exchange(other.handle_, SQLHANDLE{})) {}

Environment::Environment() : handle_(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
  // ODBC needs the version attribute set on the environment before connection handles are
  // allocated from it.
  handle_.Check(SQLSetEnvAttr(handle_.get(), SQL_ATTR_ODBC_VERSION,
                              reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                "SQLSetEnvAttr");
}

Connection::Connection(const Environment& env, const std::string& connectionString)
    : handle_(SQL_HANDLE_DBC, env.get()) {
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  std::string in = connectionString;
  SQLRETURN rc = SQLDriverConnect(handle_.get(), nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                  static_cast<SQLSMALLINT>(in.size()), out, sizeof out, &outLength,
                                  SQL_DRIVER_NOPROMPT);
  // The copy may hold a password; wipe it before it is freed.
  std::fill(in.begin(), in.end(), '\0');
  // The completed connection string that the driver writes back may hold the password too.
  std::fill(std::begin(out), std::end(out), SQLCHAR(0));
  // SQL_NO_DATA is turned into an error so that it raises rather than counting as connected.
  handle_.Check(rc == SQL_NO_DATA ? SQL_ERROR : rc, "SQLDriverConnect");
  // Set only after a successful connect, so the destructor disconnects only an open connection; a
  // throwing constructor leaves the Handle member to free itself.
  connected_ = true;
}

Connection::~Connection() {
  if (connected_) SQLDisconnect(handle_.get());
}

void Connection::SetAutoCommit(bool on) {
  handle_.Check(
      SQLSetConnectAttr(handle_.get(), SQL_ATTR_AUTOCOMMIT,
                        reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                        SQL_IS_UINTEGER),
      "SQLSetConnectAttr");
}

void Connection::EndTransaction(bool commit) {
  handle_.Check(SQLEndTran(SQL_HANDLE_DBC, handle_.get(), commit ? SQL_COMMIT : SQL_ROLLBACK),
                "SQLEndTran");
}

// Each statement has its own 64 KiB buffer for reading long values in pieces.
Statement::Statement(const Connection& connection)
    : handle_(SQL_HANDLE_STMT, connection.get()), buffer_(64 * 1024) {}

void Statement::ExecDirect(std::string_view sql) {
  // Copied because SQLExecDirect takes a writable pointer; the length is passed, so no terminator
  // is needed.
  std::string text(sql);
  Check(SQLExecDirect(get(), reinterpret_cast<SQLCHAR*>(text.data()),
                      static_cast<SQLINTEGER>(text.size())),
        "SQLExecDirect");
}

void Statement::Prepare(std::string_view sql) {
  std::string text(sql);
  Check(SQLPrepare(get(), reinterpret_cast<SQLCHAR*>(text.data()),
                   static_cast<SQLINTEGER>(text.size())),
        "SQLPrepare");
}

void Statement::Execute() {
  Check(SQLExecute(get()), "SQLExecute");
}

SQLSMALLINT Statement::NumResultCols() {
  SQLSMALLINT n = 0;
  Check(SQLNumResultCols(get(), &n), "SQLNumResultCols");
  return n;
}

SQLSMALLINT Statement::NumParams() {
  SQLSMALLINT n = 0;
  SQLRETURN rc = SQLNumParams(get(), &n);
  // A failure is returned as -1 rather than raised.
  return SQL_SUCCEEDED(rc) ? n : -1;
}

SQLLEN Statement::RowCount() {
  SQLLEN n = 0;
  Check(SQLRowCount(get(), &n), "SQLRowCount");
  return n;
}

bool Statement::Fetch() {
  return Check(SQLFetch(get()), "SQLFetch") != SQL_NO_DATA;
}

bool Statement::MoreResults() {
  return Check(SQLMoreResults(get()), "SQLMoreResults") != SQL_NO_DATA;
}

void Statement::CloseCursor() noexcept {
  SQLFreeStmt(get(), SQL_CLOSE);
}

void Statement::ResetParams() noexcept {
  SQLFreeStmt(get(), SQL_RESET_PARAMS);
}

bool Statement::GetData(SQLUSMALLINT col, SQLSMALLINT cType, std::string& out) {
  out.clear();
  // Character data ends with a terminator that the driver counts out of each piece.
  const SQLLEN terminator = cType == SQL_C_CHAR ? 1 : 0;
  // The first piece is asked for with a short buffer: some drivers pad the whole buffer (strncpy),
  // which would cost the full size for every short value. Long values continue in large pieces.
  SQLLEN piece = FirstPiece;
  for (;;) {
    SQLLEN indicator = 0;
    // Example with SQL_C_CHAR and a 1000-byte value: the first call has 512 bytes, so room is 511
    // and the indicator is 1000, and 511 bytes are kept. The next call, with 65536 bytes, reports
    // the 489 left, which fit.
    SQLRETURN rc =
        Check(SQLGetData(get(), col, cType, buffer_.data(), piece, &indicator), "SQLGetData");
    // SQL_NO_DATA comes after a piece that filled its room exactly and left nothing more.
    if (rc == SQL_NO_DATA) return true;  // every piece has been read
    if (indicator == SQL_NULL_DATA) return false;
    SQLLEN room = piece - terminator;
    // SQL_NO_TOTAL means the driver cannot tell how much is left, so the full room is taken and
    // reading goes on.
    bool whole = indicator != SQL_NO_TOTAL && indicator <= room;
    out.append(buffer_.data(), whole ? indicator : room);
    if (whole) return true;
    piece = static_cast<SQLLEN>(buffer_.size());
  }
}

bool Statement::GetFixed(SQLUSMALLINT col, SQLSMALLINT cType, void* target, SQLLEN size) {
  SQLLEN indicator = 0;
  Check(SQLGetData(get(), col, cType, target, size, &indicator), "SQLGetData");
  return indicator != SQL_NULL_DATA;
}

std::string Statement::GetText(SQLUSMALLINT col) {
  std::string s;
  // A null value leaves s empty, because GetData clears it first.
  GetData(col, SQL_C_CHAR, s);
  return s;
}

}  // namespace brovaktare
