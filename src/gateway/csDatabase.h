// TcsSocketDriver, the SQL driver over gateway connections, and TcsDatabase, the gateway-bound
// database with its connection parameters.
#pragma once

#include <cstdint>
#include <string>

#include "db/csClasses.h"
#include "db/csDB.h"
#include "gateway/ODBCClient.h"

namespace gateway {

// Carries out the driver contract with gateway connections: one current connection for work
// without a dataset, lent connections for datasets, returned ones parked in the pool.
class TcsSocketDriver : public db::TcsCustomSQLDriver {
 public:
  static constexpr int32_t DefaultPort = 8888;
  static constexpr int32_t DefaultTimeout = 30;

  explicit TcsSocketDriver(core::TComponent* owner = nullptr);
  ~TcsSocketDriver() override;

  int32_t Port() const { return port_; }
  void SetPort(int32_t v) { port_ = v; }
  // Connect time-out in seconds of every connection opened from now on.
  int32_t Timeout() const { return timeout_; }
  void SetTimeout(int32_t v) { timeout_ = v; }
  bool Active() const { return active_; }
  const std::string& DataSourceName() const { return dataSourceName_; }
  const std::string& GatewayHost() const { return gatewayHost_; }
  void SetGatewayHost(const std::string& v) { gatewayHost_ = v; }
  const std::string& UserName() const { return userName_; }
  bool TransactionActive() const { return transactionActive_; }
  TODBCClient* CurrentConnection() const { return current_; }
  const db::TcsConnectionPool& Pool() const { return pool_; }

  void AssignFieldOrigins(db::TcsDriverDataSet* DataSet) override;
  void SetPoolSize(int32_t Value) override;
  void Disconnect() override;
  void Connect() override;
  void ControlTransaction(db::TcsTransAction Action) override;
  void Reserved() override {}
  bool InTransaction() override { return transactionActive_; }
  void GetDefaultIndexFields(const std::string& TableName, core::TStringList& List) override;
  void GetIndexFields(const std::string& TableName, const std::string& IndexName,
                      core::TStringList& List) override;
  void GetIndexNames(const std::string& TableName, core::TStringList& List) override;
  void GetTableNames(const std::string& DatabaseName, const std::string& Filter,
                     core::TStringList& List) override;
  void GetDatabaseNames(core::TStringList& List) override;
  void GetDataSourceNames(core::TStringList& List, const std::string& Host, int32_t Timeout,
                          int32_t Port) override;
  int32_t Execute(const std::string& SQL, db::TParams* Params,
                  db::TcsDriverDataSet* DataSet) override;
  bool DefineFields(db::TcsDriverDataSet* DataSet) override;
  bool FetchRow(db::TcsDriverDataSet* DataSet, db::TRecordBuffer Buffer) override;
  void ReleaseConnection(core::TcsConnection*& Connection) override;
  void CloseCursor(core::TcsConnection* Connection) override;
  core::TcsConnection* AcquireConnection() override;
  void Prepare(const std::string& SQL, db::TcsDriverDataSet* DataSet) override;
  void Unprepare(db::TcsDriverDataSet* DataSet) override;
  void ExecuteBatch(const core::TStringList& Statements) override;
  void ExecStoredProc(const std::string& ProcName, core::TStringList& Params) override;

  // Appends the gateway's custom data lines (Name=Value) to List. False when List is null or
  // the request failed; the error is swallowed.
  bool GetCustomData(core::TStringList* List);

 private:
  // The current connection, opened or taken from the pool when there is none; raises
  // "Unable to acquire connection from driver" when OnConnectError took the error.
  TODBCClient& Current();
  // A connection that is not opened on a data source ("sys" requests only).
  std::unique_ptr<TODBCClient> OpenPlain(const std::string& host, int32_t timeout,
                                         int32_t port) const;
  void TraceElapsed(uint64_t start, const std::string& sql) const;

  int32_t port_ = DefaultPort;
  int32_t timeout_ = DefaultTimeout;
  bool active_ = false;
  std::string dataSourceName_;
  std::string gatewayHost_;
  std::string userName_;
  std::string password_;
  bool transactionActive_ = false;
  TODBCClient* current_ = nullptr;
  db::TcsConnectionPool pool_;
};

// The database of this system: creates its own socket driver and offers the gateway host and
// data source as properties over its Params lines "Server" and "DBQ".
class TcsDatabase : public db::TcsCustomDatabase {
 public:
  explicit TcsDatabase(core::TComponent* owner = nullptr);

  std::string RemoteDatasource() const { return Params().Values("DBQ"); }
  // A changed value closes the database first; the empty value deletes the line.
  void SetRemoteDatasource(const std::string& Value);
  std::string RemoteGateway() const { return Params().Values("Server"); }
  void SetRemoteGateway(const std::string& Value);
  int32_t Timeout() const { return timeout_; }
  void SetTimeout(int32_t Value);
  // The gateway's TCP port (8888 unless configured otherwise), used from the next connect.
  int32_t Port() const;
  void SetPort(int32_t Value);

  // Without a data source, asks the gateway for its default one (custom data line "DB") first.
  void Open() override;

 private:
  TcsSocketDriver* SocketDriver() const;

  int32_t timeout_ = TcsSocketDriver::DefaultTimeout;
};

}  // namespace gateway
