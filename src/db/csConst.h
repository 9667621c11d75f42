// The fixed messages of the database pack (database, driver, parameters and the query dataset).
#pragma once

namespace db {

// Database component and transactions.
inline constexpr const char* SNoDriver = "Database has no driver defined";
// Raised by CheckActive on any database that is not connected, so InTransaction, StartTransaction,
// Commit and Rollback all raise it on a closed database.
inline constexpr const char* SDatabaseClosed = "Operation invalid on closed database";
// StartTransaction raises this when the driver already reports a transaction.
inline constexpr const char* STransactionStarted =
    "Transaction already started. Must Commit or Rollback before starting new transaction.";
// Commit and Rollback raise this when the driver reports no transaction.
inline constexpr const char* SNoTransaction = "No transaction active.";

// Driver contract.
inline constexpr const char* SExecStoredProcNotImplemented =
    "ExecStoredProc is not implemented in this class";
inline constexpr const char* SNoConnection = "Unable to acquire connection from driver";

// Lists and parameters.
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
// The %s placeholder takes the parameter name; ParamByName raises this when no entry has that
// name.
inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";

// Query dataset.
inline constexpr const char* SDatabaseNotFound = "Database '%s' not found";
inline constexpr const char* SEmptySQLStatement = "No statement in query";
// SetDataSource raises this when the new link would lead back to the same query.
inline constexpr const char* SCircularDataLink = "Recursive datalinks not allowed";
inline constexpr const char* SBookmarkNotFound = "Bookmark not found.";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldReadOnly = "Field '%s' is read-only";
inline constexpr const char* SFieldUndefinedType = "Field '%s' is of undefined type.";
inline constexpr const char* SFieldUnsupportedType = "Field '%s' has an unsupported type.";
inline constexpr const char* SNotEditing = "Dataset not in edit mode.";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SUpdateFailed =
    "Update failed. No rows where affected by transaction.";

}  // namespace db
