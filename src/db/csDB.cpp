// TcsCustomDatabase: connect and disconnect steps, statements, connections, transactions.
#include "db/csDB.h"

#include "core/Exceptions.h"
#include "db/csConst.h"
#include "db/csHooks.h"

namespace db {

namespace {

// Runs the given step when the scope ends, also by an error.
template <class F>
class Finally {
 public:
  explicit Finally(F f) : f_(std::move(f)) {}
  ~Finally() { f_(); }
  // Copying is deleted so that the step runs exactly once, from the destructor of the one object.
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F f_;
};

// An empty std::function is skipped, because calling one would throw std::bad_function_call.
void Fire(const TNotifyEvent& event, core::TComponent* sender) {
  if (event) event(sender);
}

}  // namespace

TcsCustomDatabase::TcsCustomDatabase(core::TComponent* owner) : core::TComponent(owner) {}

TcsCustomDatabase::~TcsCustomDatabase() {
  SetDestroying();
  // Leave the registry first, so that no other thread finds a database that is going away.
  GlobalDatabaseList().UnregisterDatabase(this);
  // A dataset gives its connection back while it is destroyed.
  while (TcsDriverDataSet* ds = connectionHolders_.PopLast()) delete ds;
  // The free notification is removed and driver_ cleared before the driver is deleted, so no
  // pointer to the deleted driver stays here.
  if (TcsCustomSQLDriver* driver = driver_) {
    RemoveFreeNotification(driver);
    driver_ = nullptr;
    try {
      driver->Disconnect();
    } catch (...) {
      // Closing connections while going away: nobody is left to tell.
    }
    delete driver;
  }
  connected_ = false;
}

void TcsCustomDatabase::SetConnected(bool Value) {
  if (Value == connected_) return;
  // While loading, only the wanted state is recorded; Loaded applies it once all properties are
  // read.
  if (Loading()) {
    streamedConnected_ = Value;
    return;
  }
  // Each Before event runs ahead of its step; when DoConnect or DoDisconnect throws, the After
  // event is not fired.
  if (Value) {
    Fire(BeforeConnect, this);
    DoConnect();
    Fire(AfterConnect, this);
  } else {
    Fire(BeforeDisconnect, this);
    DoDisconnect();
    Fire(AfterDisconnect, this);
  }
}

void TcsCustomDatabase::DoConnect() {
  if (!driver_) throw core::EDatabaseError(SNoDriver);
  bool cancelOpen = false;
  // A handler that sets cancelOpen skips connecting without an error: connected_ stays false.
  if (OnLogin) OnLogin(this, cancelOpen);
  if (cancelOpen) return;
  // A refused login dialog returns quietly during loading or the connect that Loaded starts;
  // otherwise core::Abort is called.
  if (loginPrompt_ && !ShowLoginDialog(*this)) {
    if (Loading() || connectingAfterLoad_) return;
    core::Abort();
  }
  driver_->SetTransIsolation(transIsolation_);
  BeginWaitCursor();
  // The wait cursor is restored even when Connect throws, and connected_ becomes true only after
  // Connect returns.
  Finally end([this] { EndWaitCursor(); });
  driver_->Connect();
  connected_ = true;
}

void TcsCustomDatabase::DoDisconnect() {
  if (driver_) {
    // An open transaction is rolled back before the datasets give back their connections and the
    // driver disconnects.
    if (InTransaction()) Rollback();
    ReleaseAllConnections();
    driver_->Disconnect();
  }
  connected_ = false;
}

void TcsCustomDatabase::ReleaseAllConnections() {
  while (TcsDriverDataSet* ds = connectionHolders_.PopLast()) ds->ReleaseOwnConnection();
}

void TcsCustomDatabase::SetDriver(TcsCustomSQLDriver* NewDriver) {
  if (NewDriver == driver_) return;
  // A connected database is closed with its old driver, firing the disconnect events, before the
  // new driver gets this database and the pool size.
  if (driver_ && connected_) Close();
  if (driver_) RemoveFreeNotification(driver_);
  driver_ = NewDriver;
  if (driver_) {
    FreeNotification(driver_);
    driver_->SetDatabase(this);
    driver_->SetPoolSize(connectionPoolSize_);
  }
}

void TcsCustomDatabase::Close() {
  SetConnected(false);
}

void TcsCustomDatabase::Open() {
  SetConnected(true);
}

void TcsCustomDatabase::SetConnectionPoolSize(int32_t Value) {
  // The size is kept even without a driver, so SetDriver can hand it to a driver assigned later.
  connectionPoolSize_ = Value;
  if (driver_) driver_->SetPoolSize(Value);
}

int32_t TcsCustomDatabase::Execute(const std::string& SQL, TParams* Params,
                                   TcsDriverDataSet* DataSet) {
  BeginWaitCursor();
  Finally end([this] { EndWaitCursor(); });
  // The database is opened on demand, and an assigned trace handler is passed to the driver before
  // each statement.
  if (!connected_) Open();
  TcsCustomSQLDriver& driver = ActiveDriver();
  if (OnTraceSQL) driver.SetTraceHandler(OnTraceSQL);
  return driver.Execute(SQL, Params, DataSet);
}

core::TcsConnection* TcsCustomDatabase::AcquireConnection() {
  if (!connected_) SetConnected(true);
  // After connecting on demand, a database without a driver gives null instead of raising.
  return driver_ ? driver_->AcquireConnection() : nullptr;
}

void TcsCustomDatabase::ReleaseConnection(core::TcsConnection*& Connection) {
  if (driver_) driver_->ReleaseConnection(Connection);
}

void TcsCustomDatabase::CheckActive() const {
  if (!connected_) throw core::EDatabaseError(SDatabaseClosed);
}

bool TcsCustomDatabase::InTransaction() {
  CheckActive();
  return driver_ && driver_->InTransaction();
}

void TcsCustomDatabase::StartTransaction() {
  if (InTransaction()) throw core::EDatabaseError(STransactionStarted);
  ActiveDriver().ControlTransaction(taStart);
}

void TcsCustomDatabase::Commit() {
  if (!InTransaction()) throw core::EDatabaseError(SNoTransaction);
  ActiveDriver().ControlTransaction(taCommit);
}

void TcsCustomDatabase::Rollback() {
  if (!InTransaction()) throw core::EDatabaseError(SNoTransaction);
  ActiveDriver().ControlTransaction(taRollback);
}

TcsCustomSQLDriver& TcsCustomDatabase::ActiveDriver() const {
  if (!driver_) throw core::EDatabaseError(SNoDriver);
  return *driver_;
}

void TcsCustomDatabase::BeginWaitCursor() {
  // Only a default cursor is replaced, so savedCursor_ holds crDefault whenever it is set here,
  // and a cursor set elsewhere is left alone.
  if (!showWaitCursor_ || !IsMainThread()) return;
  TCursor current = GetScreenCursor();
  if (current != crDefault) return;
  savedCursor_ = current;
  SetScreenCursor(crSQLWait);
}

void TcsCustomDatabase::EndWaitCursor() {
  if (!showWaitCursor_ || !IsMainThread()) return;
  // The saved cursor comes back only while the wait cursor still shows, so a cursor changed
  // meanwhile is kept.
  if (GetScreenCursor() != crSQLWait) return;
  SetScreenCursor(savedCursor_);
}

void TcsCustomDatabase::SetName(const std::string& name) {
  core::TComponent::SetName(name);
  // Only the first non-empty name becomes DataBaseName and is registered; later renames of the
  // component keep it.
  if (databaseName_.empty() && !name.empty()) {
    databaseName_ = name;
    GlobalDatabaseList().RegisterDatabase(this);
  }
}

void TcsCustomDatabase::SetDataBaseName(const std::string& Value) {
  if (Value == databaseName_) return;
  // The registry refuses a name that another database holds, ignoring letter case: with "Main"
  // registered, "main" is refused and databaseName_ stays unchanged.
  if (GlobalDatabaseList().RenameDatabase(this, Value)) databaseName_ = Value;
}

void TcsCustomDatabase::Loaded() {
  core::TComponent::Loaded();
  if (databaseName_.empty()) databaseName_ = Name();
  if (streamedConnected_) {
    // The flag lets a refused login dialog return without Abort during this connect; Finally
    // resets it even when connecting throws.
    connectingAfterLoad_ = true;
    Finally done([this] { connectingAfterLoad_ = false; });
    SetConnected(true);
  }
}

void TcsCustomDatabase::Notification(core::TComponent* c, core::TOperation op) {
  core::TComponent::Notification(c, op);
  // When the driver goes away elsewhere, only the pointer is cleared; no disconnect runs.
  if (op == core::TOperation::opRemove && c == driver_) driver_ = nullptr;
}

}  // namespace db
