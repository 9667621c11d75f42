// The database component, the registry of databases by name and the SQL driver contract.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/Component.h"
#include "core/Connection.h"
#include "core/StringList.h"
#include "db/csClasses.h"
#include "db/csDriverDataSet.h"
#include "db/csParams.h"

namespace db {

enum TTransIsolation { tiDirtyRead, tiReadCommitted, tiRepeatableRead };
enum TcsTransAction { taStart, taCommit, taRollback };

using TNotifyEvent = std::function<void(core::TComponent* Sender)>;
using TLoginEvent = std::function<void(core::TComponent* Sender, bool& CancelOpen)>;
using TTraceSQLEvent = std::function<void(const std::string& DebugText)>;

class TcsCustomDatabase;

// The abstract SQL driver. The database and the datasets call only these operations; the driver
// alone creates, parks and closes connections. Operations in their fixed order; the pure ones
// have no behaviour here and every concrete driver supplies them.
class TcsCustomSQLDriver : public core::TComponent {
 public:
  explicit TcsCustomSQLDriver(core::TComponent* owner = nullptr);
  ~TcsCustomSQLDriver() override;

  TcsCustomDatabase* Database() const { return database_; }
  TTransIsolation TransIsolation() const { return transIsolation_; }
  void SetTransIsolation(TTransIsolation v) { transIsolation_ = v; }
  int32_t FetchSize() const { return fetchSize_; }
  int32_t PoolSize() const { return poolSize_; }
  const TTraceSQLEvent& OnTraceSQL() const { return onTraceSQL_; }

  // Each data field of the dataset gets the origin that the server gave for its column.
  virtual void AssignFieldOrigins(TcsDriverDataSet* DataSet);
  virtual void SetFetchSize(int32_t Value);
  virtual void SetPoolSize(int32_t Value);
  // Afterwards the driver holds no connection and counts as not connected.
  virtual void Disconnect() = 0;
  // Reads the connection parameters from the database's Params.
  virtual void Connect() = 0;
  virtual void ControlTransaction(TcsTransAction Action) = 0;
  virtual void Reserved() = 0;
  virtual bool InTransaction() = 0;
  virtual void GetDefaultIndexFields(const std::string& TableName, core::TStringList& List);
  virtual void GetIndexFields(const std::string& TableName, const std::string& IndexName,
                              core::TStringList& List) = 0;
  virtual void GetIndexNames(const std::string& TableName, core::TStringList& List) = 0;
  // A blank DatabaseName means the connected database; Filter goes to the server unchanged.
  virtual void GetTableNames(const std::string& DatabaseName, const std::string& Filter,
                             core::TStringList& List) = 0;
  virtual void GetDatabaseNames(core::TStringList& List) = 0;
  virtual void GetDataSourceNames(core::TStringList& List, const std::string& Host, int32_t Timeout,
                                  int32_t Port);
  // With a DataSet: runs its statement so that rows can be fetched on its connection. Without:
  // runs a statement that returns no rows. Returns the rows affected as the server reports them.
  virtual int32_t Execute(const std::string& SQL, TParams* Params, TcsDriverDataSet* DataSet) = 0;
  // Adds one field definition per result column; true when the result has columns.
  virtual bool DefineFields(TcsDriverDataSet* DataSet);
  // Writes the next row into Buffer through the store routines; false when there is none.
  virtual bool FetchRow(TcsDriverDataSet* DataSet, TRecordBuffer Buffer) = 0;
  // Parks or closes the connection; a null one is left alone. Connection becomes null.
  virtual void ReleaseConnection(core::TcsConnection*& Connection) = 0;
  // Discards the connection's open result.
  virtual void CloseCursor(core::TcsConnection* Connection);
  // A parked or new connection; null only after the database's OnConnectError took the error.
  virtual core::TcsConnection* AcquireConnection() = 0;
  virtual void Prepare(const std::string& SQL, TcsDriverDataSet* DataSet);
  virtual void Unprepare(TcsDriverDataSet* DataSet);
  virtual void ExecuteBatch(const core::TStringList& Statements);
  // Params holds Name=Value lines: the arguments in, the procedure's results out.
  virtual void ExecStoredProc(const std::string& ProcName, core::TStringList& Params);

  // Binds the driver to a database; a previously bound, connected database is closed first.
  void SetDatabase(TcsCustomDatabase* Database);
  void SetTraceHandler(TTraceSQLEvent Handler) { onTraceSQL_ = std::move(Handler); }
  // The statement text with the parameter values written in as SQL literals.
  static std::string BuildStatementText(const std::string& SQL, const TParams* Params);
  // The store routines: forward a row's values to the dataset, which alone knows its layout.
  // FieldNo counts from 1; a number beyond the dataset's fields is ignored.
  void StoreFieldValue(TcsDriverDataSet* DataSet, int FieldNo, TRecordBuffer Buffer, int Length,
                       const void* Data);
  void StoreBlobValue(TcsDriverDataSet* DataSet, TcsDriverField* Field, TRecordBuffer Buffer,
                      int Length, const void* Data);
  void StoreNullValue(TcsDriverDataSet* DataSet, int FieldNo, TRecordBuffer Buffer);

 protected:
  void Notification(core::TComponent* c, core::TOperation op) override;
  // Calls the trace handler when one is assigned.
  void Trace(const std::string& text) const;

  TcsCustomDatabase* database_ = nullptr;
  TTransIsolation transIsolation_ = tiDirtyRead;
  int32_t fetchSize_ = 200;
  int32_t poolSize_ = 0;
  TTraceSQLEvent onTraceSQL_;
};

// One database reached through its driver: connection parameters, the connect and disconnect
// steps with their events, the datasets holding its connections, transactions.
class TcsCustomDatabase : public core::TComponent {
 public:
  explicit TcsCustomDatabase(core::TComponent* owner = nullptr);
  ~TcsCustomDatabase() override;

  bool Connected() const { return connected_; }
  void SetConnected(bool Value);
  const std::string& DataBaseName() const { return databaseName_; }
  // Takes the name only when no registered database has it (letter case ignored).
  void SetDataBaseName(const std::string& Value);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool v) { exclusive_ = v; }
  bool LoginPrompt() const { return loginPrompt_; }
  void SetLoginPrompt(bool v) { loginPrompt_ = v; }
  core::TStringList& Params() { return params_; }
  const core::TStringList& Params() const { return params_; }
  void SetParams(const core::TStringList& v) { params_ = v; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  TTransIsolation TransIsolation() const { return transIsolation_; }
  void SetTransIsolation(TTransIsolation v) { transIsolation_ = v; }
  int32_t ConnectionPoolSize() const { return connectionPoolSize_; }
  void SetConnectionPoolSize(int32_t Value);

  TcsCustomSQLDriver* Driver() const { return driver_; }
  TcsThreadList<TcsDriverDataSet>& ConnectionHolders() { return connectionHolders_; }
  bool ShowWaitCursor() const { return showWaitCursor_; }
  void SetShowWaitCursor(bool v) { showWaitCursor_ = v; }
  bool StreamedConnected() const { return streamedConnected_; }

  // Events; "assigned" means non-empty. OnConnectError is called by the driver.
  TNotifyEvent OnConnectError;
  TNotifyEvent AfterConnect;
  TNotifyEvent BeforeConnect;
  TNotifyEvent AfterDisconnect;
  TNotifyEvent BeforeDisconnect;
  TLoginEvent OnLogin;
  TTraceSQLEvent OnTraceSQL;

  virtual void SetDriver(TcsCustomSQLDriver* NewDriver);
  virtual void Close();
  virtual void Open();

  int32_t Execute(const std::string& SQL, TParams* Params, TcsDriverDataSet* DataSet);
  core::TcsConnection* AcquireConnection();
  void ReleaseConnection(core::TcsConnection*& Connection);
  void AddConnectionHolder(TcsDriverDataSet* DataSet) { connectionHolders_.Add(DataSet); }
  void RemoveConnectionHolder(TcsDriverDataSet* DataSet) { connectionHolders_.Remove(DataSet); }
  // Makes every dataset that holds a connection give it back, last first.
  void ReleaseAllConnections();

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction();
  void CheckActive() const;

  void BeginWaitCursor();
  void EndWaitCursor();

  // A newly named database without a DataBaseName takes the name and registers itself.
  void SetName(const std::string& name) override;
  void Loaded() override;

 protected:
  virtual void DoConnect();
  virtual void DoDisconnect();
  void Notification(core::TComponent* c, core::TOperation op) override;

 private:
  friend class TGlobalDatabaseList;
  // The driver, or the database error "Database has no driver defined".
  TcsCustomSQLDriver& ActiveDriver() const;

  bool connected_ = false;
  bool streamedConnected_ = false;
  bool connectingAfterLoad_ = false;
  std::string databaseName_;
  bool exclusive_ = false;
  bool loginPrompt_ = true;
  core::TStringList params_;
  bool readOnly_ = false;
  TTransIsolation transIsolation_ = tiReadCommitted;
  int32_t connectionPoolSize_ = 5;
  TcsCustomSQLDriver* driver_ = nullptr;
  TcsThreadList<TcsDriverDataSet> connectionHolders_;
  bool showWaitCursor_ = true;
  int savedCursor_ = 0;
};

// The process-wide registry: database names to components. Never raises; every operation takes
// the registry's own lock, which the holding thread may take again.
class TGlobalDatabaseList {
 public:
  // Adds the database under its DataBaseName, made unique when that name is taken.
  void RegisterDatabase(TcsCustomDatabase* Database);
  // Removes the database's entry.
  void UnregisterDatabase(TcsCustomDatabase* Database);
  // False when any registered database has NewName; otherwise renames the database's entry,
  // when it has one, and returns true.
  bool RenameDatabase(TcsCustomDatabase* Database, const std::string& NewName);
  // The first database registered under Name (letter case ignored), or null.
  TcsCustomDatabase* FindDatabase(const std::string& Name);
  int Count();

 private:
  std::recursive_mutex mutex_;
  std::vector<std::pair<std::string, TcsCustomDatabase*>> lines_;
};

// The one registry of the process.
TGlobalDatabaseList& GlobalDatabaseList();

}  // namespace db
