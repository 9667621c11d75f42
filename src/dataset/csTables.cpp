// TcsDataset: statement text and parameters, finding the database, running, preparing, and the
// master/detail link.
#include "dataset/csTables.h"

#include "core/Exceptions.h"
#include "core/Text.h"
#include "dataset/DatasetConst.h"
#include "dataset/csParamParser.h"
#include "db/csConst.h"

namespace dataset {

using namespace core;

// masterLink_ gets this query as the detail that its callbacks refresh.
TcsDataset::TcsDataset(TComponent* owner) : TDataSet(owner), masterLink_(this) {}

TcsDataset::~TcsDataset() {
  // Destroying is set first so that Notification does not try to close again. Close runs before
  // ForgetDatabase hands the connection back.
  SetDestroying();
  if (Active()) Close();
  ForgetDatabase();
  masterLink_.SetDataSource(nullptr);
}

std::string TcsDataset::About() const {
  return SAbout;
}

// ---- statement text and parameters ----

void TcsDataset::SetSQL(const TStringList& lines) {
  // Equal text does nothing, so the prepared state, the parameters and the open result are kept.
  if (lines.Text() == sql_.Text()) return;
  sql_ = lines;
  StatementChanged();
}

static std::string JoinLines(const TStringList& lines) {
  std::string s;
  for (int i = 0; i < lines.Count(); ++i) {
    // Lines are joined with CR LF, without a trailing break.
    if (i) s += "\r\n";
    s += lines[i];
  }
  return s;
}

void TcsDataset::StatementChanged() {
  bool loading = Loading();
  // While loading, the query is neither unprepared nor closed; only the text and the parameters
  // are rebuilt.
  if (!loading) {
    UnPrepare();
    // The query keeps its connection across the change.
    changingSQL_ = true;
    try {
      Close();
    } catch (...) {
      changingSQL_ = false;
      throw;
    }
    changingSQL_ = false;
  }
  std::string text = JoinLines(sql_);
  // With paramCheck_ off, the text is kept as it is, markers included, and params_ is left
  // unchanged.
  if (!paramCheck_) {
    sqlText_ = text;
    return;
  }
  // Line breaks become spaces so that a marker at a line end is ended by a delimiter. A trailing
  // space is added when not loading.
  text = StringReplaceAll(text, "\r\n", " ", false);
  if (!loading) text += ' ';
  db::TParams parsed;
  sqlText_ = ParseParamMarkers(text, parsed);
  // Values of old parameters whose names still appear are copied over. Parameters no longer named
  // are dropped.
  for (int i = 0; i < params_.Count(); ++i) {
    db::TParam& old = params_[i];
    if (db::TParam* p = parsed.FindParam(old.Name())) p->Assign(old);
  }
  params_ = std::move(parsed);
}

db::TParam& TcsDataset::ParamByName(std::string_view name) {
  return params_.ParamByName(name);
}

void TcsDataset::CheckStatement() const {
  // Text of blanks only counts as empty.
  if (Trim(sqlText_).empty()) DatabaseError(db::SEmptySQLStatement);
}

// ---- the database ----

void TcsDataset::FindDatabase() {
  // Also when a connection is held without a database (the database was destroyed): without it
  // nothing can run.
  if (database_) return;
  db::TcsCustomDatabase* d = db::GlobalDatabaseList().FindDatabase(databaseName_);
  if (!d) DatabaseError(Format(db::SDatabaseNotFound, {databaseName_}));
  database_ = d;
  // Registers for removal notice, so that destroying the database reaches Notification.
  FreeNotification(d);
}

void TcsDataset::SetDataBaseName(const std::string& value) {
  if (value == databaseName_) return;
  if (Active()) Close();
  ForgetDatabase();
  databaseName_ = value;
}

void TcsDataset::ForgetDatabase() {
  // The held connection is returned and the query stops being a holder before the pointer is
  // dropped. connection_ and pendingRows_ are cleared even without a database.
  if (database_) {
    if (connection_) {
      database_->ReleaseConnection(connection_);
      database_->RemoveConnectionHolder(this);
    }
    RemoveFreeNotification(database_);
    database_ = nullptr;
  }
  connection_ = nullptr;
  pendingRows_ = false;
}

void TcsDataset::AcquireOwnConnection() {
  FindDatabase();
  connection_ = database_->AcquireConnection();
  if (!connection_) DatabaseError(db::SNoConnection);
  // A new connection has no unread result.
  pendingRows_ = false;
  database_->AddConnectionHolder(this);
}

void TcsDataset::ReleaseOwnConnection() {
  if (changingSQL_) return;
  if (!database_) return;
  // A connection goes back without a half-read result, so that its next user starts clean.
  if (connection_ && pendingRows_) {
    if (db::TcsCustomSQLDriver* d = Driver()) d->CloseCursor(connection_);
    pendingRows_ = false;
  }
  database_->ReleaseConnection(connection_);
  // connection_ is tested again after the call; only when it is then null does the query stop
  // being a holder.
  if (!connection_) {
    pendingRows_ = false;
    database_->RemoveConnectionHolder(this);
  }
}

void TcsDataset::Notification(TComponent* c, TOperation op) {
  TDataSet::Notification(c, op);
  if (op != TOperation::opRemove) return;
  if (c == database_) {
    // Closes unless the query itself is being destroyed.
    if (Active() && !Destroying()) Close();
    // The database has taken its connections back (or closes them with its driver).
    database_ = nullptr;
    connection_ = nullptr;
    pendingRows_ = false;
    prepared_ = false;
  }
  if (c == dataSource_) {
    dataSource_ = nullptr;
    masterLink_.SetDataSource(nullptr);
  }
}

// ---- master values ----

void TcsDataset::CopyFieldValues(db::TParams& params, TDataSet* master) {
  for (int i = 0; i < params.Count(); ++i) {
    db::TParam& p = params[i];
    std::string name = p.Name();
    // A name starting with OLD_ takes the master field's old value. Example: OLD_PRICE reads the
    // OldValue of field PRICE.
    bool old = StartsText("OLD_", name);
    if (old) name.erase(0, 4);
    TField* f = master->FindField(name);
    if (!f) continue;
    TFieldType type = f->DataType();
    // Memos of 256 bytes or more pass as strings, and fixed-char strings pass as fixed-char.
    if (type == ftMemo && f->Size() >= 256) type = ftString;
    if (type == ftString && f->FixedChar()) type = ftFixedChar;
    p.SetDataType(type);
    p.SetValue(old ? f->OldValue() : f->Value());
  }
}

void TcsDataset::CopyMasterValues() {
  if (dataSource_ && dataSource_->DataSet()) CopyFieldValues(params_, dataSource_->DataSet());
}

void TcsDataset::SetDataSource(TDataSource* ds) {
  if (ds == dataSource_) return;
  // Following the masters' own links must never lead back here.
  int guard = 0;
  // Walks the master chain for at most 1000 steps. Meeting this query raises before anything
  // changes.
  for (TDataSource* s = ds; s && s->DataSet() && guard < 1000; ++guard) {
    if (s->DataSet() == this) DatabaseError(db::SCircularDataLink);
    s = s->DataSet()->GetDataSource();
  }
  if (dataSource_) RemoveFreeNotification(dataSource_);
  dataSource_ = ds;
  if (ds) FreeNotification(ds);
  masterLink_.SetDataSource(ds);
}

void TcsDataset::MasterChanged() {
  TDataSet* master = masterLink_.DataSet();
  if (!master || !master->Active()) return;
  TDataSetState s = master->State();
  // While the master is editing, inserting or setting a key, the detail is not refreshed.
  if (s == TDataSetState::Edit || s == TDataSetState::Insert || s == TDataSetState::SetKey) return;
  Refresh();
  if (AfterOpen) AfterOpen(this);
}

void TcsDatalink::ActiveChanged() {
  if (detail_->Active()) detail_->MasterChanged();
}
void TcsDatalink::DataSetChanged() {
  if (detail_->Active()) detail_->MasterChanged();
}
void TcsDatalink::DataSetScrolled(int) {
  if (detail_->Active()) detail_->MasterChanged();
}
void TcsDatalink::RecordChanged(TField* field) {
  // A change of one field is not a move to another row.
  if (!field && detail_->Active()) detail_->MasterChanged();
}
void TcsDatalink::CheckBrowseMode() {
  if (detail_->Active()) detail_->CheckBrowseMode();
}

// ---- running and preparing ----

void TcsDataset::RunStatement() {
  CheckStatement();
  FindDatabase();
  CopyMasterValues();
  // A result of an earlier run whose rows were not all read is discarded first.
  if (connection_ && pendingRows_) {
    if (db::TcsCustomSQLDriver* d = Driver()) d->CloseCursor(connection_);
    pendingRows_ = false;
  }
  // Passing this query sends the result rows to it. Negative row counts are stored as 0.
  int32_t rows = database_->Execute(sqlText_, &params_, this);
  rowsAffected_ = rows < 0 ? 0 : rows;
}

void TcsDataset::Execute() {
  CheckStatement();
  FindDatabase();
  CopyMasterValues();
  // Runs like RunStatement, but with no result target and no handling of a pending cursor.
  int32_t rows = database_->Execute(sqlText_, &params_, nullptr);
  rowsAffected_ = rows < 0 ? 0 : rows;
}

void TcsDataset::Prepare() {
  if (prepared_) return;
  CheckStatement();
  FindDatabase();
  CopyMasterValues();
  if (db::TcsCustomSQLDriver* d = Driver()) {
    d->Prepare(sqlText_, this);
    // Without a driver prepared_ stays false, so a later Prepare tries again.
    prepared_ = true;
  }
}

void TcsDataset::UnPrepare() {
  if (!prepared_) return;
  if (db::TcsCustomSQLDriver* d = Driver()) d->Unprepare(this);
  // prepared_ is cleared even when there is no driver to unprepare.
  prepared_ = false;
}

}  // namespace dataset
