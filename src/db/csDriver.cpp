// TcsCustomSQLDriver: what the base class does for the optional operations, binding, the store
// routines.
#include "core/Exceptions.h"
#include "db/csConst.h"
#include "db/csDB.h"

namespace db {

// The base constructor sets up nothing of the driver's own: the fetch size, pool size, database
// and trace handler are left as declared until set.
TcsCustomSQLDriver::TcsCustomSQLDriver(core::TComponent* owner) : core::TComponent(owner) {}

TcsCustomSQLDriver::~TcsCustomSQLDriver() = default;

// The optional operations are empty in the base (AssignFieldOrigins, GetDefaultIndexFields,
// GetDataSourceNames, CloseCursor, Prepare, Unprepare, ExecuteBatch), so a driver overrides only
// what its server offers and calls to the others return without effect.
void TcsCustomSQLDriver::AssignFieldOrigins(TcsDriverDataSet*) {}

void TcsCustomSQLDriver::SetFetchSize(int32_t Value) {
  fetchSize_ = Value;
}

void TcsCustomSQLDriver::SetPoolSize(int32_t Value) {
  poolSize_ = Value;
}

void TcsCustomSQLDriver::GetDefaultIndexFields(const std::string&, core::TStringList&) {}

void TcsCustomSQLDriver::GetDataSourceNames(core::TStringList&, const std::string&, int32_t,
                                            int32_t) {}

// The base defines no fields and answers false; a driver that adds field definitions overrides
// this.
bool TcsCustomSQLDriver::DefineFields(TcsDriverDataSet*) {
  return false;
}

void TcsCustomSQLDriver::CloseCursor(core::TcsConnection*) {}

void TcsCustomSQLDriver::Prepare(const std::string&, TcsDriverDataSet*) {}

void TcsCustomSQLDriver::Unprepare(TcsDriverDataSet*) {}

void TcsCustomSQLDriver::ExecuteBatch(const core::TStringList&) {}

void TcsCustomSQLDriver::ExecStoredProc(const std::string&, core::TStringList&) {
  // Unlike the other optional operations, stored procedures fail with
  // SExecStoredProcNotImplemented, so a call on a driver without them is never silently ignored.
  throw core::Exception(SExecStoredProcNotImplemented);
}

void TcsCustomSQLDriver::SetDatabase(TcsCustomDatabase* Database) {
  // The early return keeps setting the same database again from closing it; otherwise a connected
  // old database is closed and its free notification dropped, and the new one is watched so
  // Notification can clear database_ when it goes away.
  if (Database == database_) return;
  if (database_) {
    if (database_->Connected()) database_->Close();
    RemoveFreeNotification(database_);
  }
  database_ = Database;
  if (database_) FreeNotification(database_);
}

void TcsCustomSQLDriver::StoreFieldValue(TcsDriverDataSet* DataSet, int FieldNo,
                                         TRecordBuffer Buffer, int Length, const void* Data) {
  // Field numbers count from 1 to FieldCount; anything outside, such as 0 for a calculated or
  // lookup field, is dropped without reaching the dataset.
  if (FieldNo < 1 || FieldNo > DataSet->FieldCount()) return;
  DataSet->StoreFieldValue(FieldNo, Buffer, Length, Data);
}

void TcsCustomSQLDriver::StoreBlobValue(TcsDriverDataSet* DataSet, TcsDriverField* Field,
                                        TRecordBuffer Buffer, int Length, const void* Data) {
  // Blob values are addressed by field rather than by number, so no range check is made here.
  DataSet->StoreBlobValue(Field, Buffer, Length, Data);
}

void TcsCustomSQLDriver::StoreNullValue(TcsDriverDataSet* DataSet, int FieldNo,
                                        TRecordBuffer Buffer) {
  if (FieldNo < 1 || FieldNo > DataSet->FieldCount()) return;
  DataSet->StoreNullValue(FieldNo, Buffer);
}

void TcsCustomSQLDriver::Notification(core::TComponent* c, core::TOperation op) {
  // The base call runs first so the component's own bookkeeping is kept; clearing database_ after
  // that stops the driver from holding a pointer to a removed database.
  core::TComponent::Notification(c, op);
  if (op == core::TOperation::opRemove && c == database_) database_ = nullptr;
}

void TcsCustomSQLDriver::Trace(const std::string& text) const {
  // With no trace handler installed, the text is discarded.
  if (onTraceSQL_) onTraceSQL_(text);
}

}  // namespace db
