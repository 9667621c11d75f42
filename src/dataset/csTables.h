// TcsDataset and TcsQuery: the query dataset with named parameters, its record cache and cursor,
// field values and blobs, run through a database found by name.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/StringList.h"
#include "dataset/DataSet.h"
#include "dataset/DataSource.h"
#include "dataset/csBlobList.h"
#include "dataset/csBuffers.h"
#include "db/csDB.h"
#include "db/csDriverDataSet.h"
#include "db/csParams.h"

namespace dataset {

using db::ConvertBlankToNull;
using db::LocalEdit;
using db::SuppressNullsOnInsert;
using db::TcsQueryOption;
using db::TcsQueryOptions;
using db::TrimAllStrings;

// How rows are cached, numbered in this order from 0.
enum TcsExecuteOption { eoCacheAll, eoUniDirectional };

class TcsExecuteOptions {
 public:
  TcsExecuteOptions() = default;
  TcsExecuteOptions(std::initializer_list<TcsExecuteOption> options) {
    for (TcsExecuteOption o : options) bits_ |= 1u << o;
  }
  bool Contains(TcsExecuteOption o) const { return (bits_ >> o) & 1u; }
  uint8_t Bits() const { return bits_; }
  friend bool operator==(TcsExecuteOptions a, TcsExecuteOptions b) { return a.bits_ == b.bits_; }

 private:
  uint8_t bits_ = 0;
};

class TcsDataset;

// The master link: re-runs the detail query when its master opens, closes or moves.
class TcsDatalink : public TDataLink {
 public:
  explicit TcsDatalink(TcsDataset* detail) : detail_(detail) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int) override;
  void RecordChanged(TField* field) override;
  void CheckBrowseMode() override;

 private:
  TcsDataset* detail_;
};

class TcsDataset : public TDataSet, public db::TcsDriverDataSet {
 public:
  explicit TcsDataset(core::TComponent* owner = nullptr);
  ~TcsDataset() override;

  // ---- properties stored with a form ----
  const std::string& DataBaseName() const { return databaseName_; }
  void SetDataBaseName(const std::string& value);
  const core::TStringList& SQL() const { return sql_; }
  void SetSQL(const core::TStringList& lines);
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool v) { paramCheck_ = v; }
  db::TParams& Params() override { return params_; }
  void SetParams(const db::TParams& params) { params_.Assign(params); }
  // The first entry of that name; "Parameter '%s' not found" when there is none.
  db::TParam& ParamByName(std::string_view name);
  TDataSource* DataSource() const { return dataSource_; }
  // Raises "Recursive datalinks not allowed" when the link would lead back to this query.
  void SetDataSource(TDataSource* ds);
  TDataSource* GetDataSource() const override { return dataSource_; }
  TcsExecuteOptions ExecuteOptions() const { return executeOptions_; }
  void SetExecuteOptions(TcsExecuteOptions v) { executeOptions_ = v; }
  TcsQueryOptions QueryOptions() const override { return queryOptions_; }
  void SetQueryOptions(TcsQueryOptions v) { queryOptions_ = v; }
  std::string About() const;
  void SetAbout(const std::string&) {}

  // ---- state ----
  const std::string& SQLText() const { return sqlText_; }
  db::TcsCustomDatabase* Database() const { return database_; }
  core::TcsConnection* Connection() const override { return connection_; }
  bool Prepared() const override { return prepared_; }
  int32_t RowsAffected() const { return rowsAffected_; }
  int CurrentRecord() const { return currentRecord_; }
  int RowTotal() const { return rowTotal_; }
  bool AllRowsFetched() const { return allRowsFetched_; }
  bool CursorOpen() const { return cursorOpen_; }
  int RecordSize() const { return recordSize_; }
  int RecordDataSize() const { return recordDataSize_; }
  const TcsFieldOffsets& FieldOffsets() const { return offsets_; }
  // The cache and the blob list of the open result; null while closed.
  const TcsBuffers* Buffers() const { return buffers_.get(); }
  TcsBlobList* BlobList() const { return blobs_.get(); }

  // ---- running the statement ----
  // Runs the statement without a result; sets RowsAffected.
  void Execute();
  void AcquireOwnConnection() override;
  void ReleaseOwnConnection() override;

  // ---- driver side ----
  void AddFieldDefinition(const std::string& name, core::TFieldType dataType, int precision,
                          bool readOnly, int position, bool required, int size) override;
  int FieldCount() const override { return const_cast<TcsDataset*>(this)->Fields().Count(); }
  db::TcsDriverField* Fields(int index) const override {
    return const_cast<TcsDataset*>(this)->TDataSet::Fields()[index];
  }
  using TDataSet::Fields;
  void StoreFieldValue(int fieldNo, TRecordBuffer buffer, int length, const void* data) override;
  void StoreBlobValue(db::TcsDriverField* field, TRecordBuffer buffer, int length,
                      const void* data) override;
  void StoreNullValue(int fieldNo, TRecordBuffer buffer) override;

  // ---- navigation ----
  int RecordCount() override;
  int RecNo() override;
  void SetRecNo(int value) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  // Fetches up to `count` rows (all remaining ones for 0 or less).
  void FetchRows(int count);

  // ---- field values ----
  bool GetFieldData(const TField* field, void* buffer) override {
    return ReadFieldData(field, buffer);
  }
  void SetFieldData(TField* field, const void* buffer) override { WriteFieldData(field, buffer); }
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool ReadFieldData(const TField* field, void* target);
  void WriteFieldData(TField* field, const void* source);
  std::string GetBlobValue(const TField* field, TRecordBuffer record) const;
  void PutBlobValue(const TField* field, TRecordBuffer record, std::string_view bytes);
  // The record that field reads and writes use in the current state, or null.
  TRecordBuffer ActiveRecordBuffer();
  // A value was stored into the field through a write-mode blob stream during this edit.
  bool BlobModified(const TField* field) const { return blobModified_.count(field) != 0; }
  void MarkBlobModified(const TField* field) { blobModified_.insert(field); }

  // Fills parameters from the master's current row (OLD_ names take old values).
  static void CopyFieldValues(db::TParams& params, TDataSet* master);

 protected:
  void Prepare();
  void UnPrepare();
  // The master moved, opened or closed: run again with its values.
  void MasterChanged();

  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return buffers_ != nullptr; }
  int GetRecordSize() const override { return recordSize_; }
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) override;
  void InternalFirst() override { currentRecord_ = 0; }
  void InternalLast() override;
  void InternalRefresh() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  TBookmark GetBookmarkData(TRecordBuffer buffer) const override;
  void InternalEdit() override { blobModified_.clear(); }
  void InternalCancel() override { blobModified_.clear(); }
  void Notification(core::TComponent* c, core::TOperation op) override;

 private:
  friend class TcsDatalink;
  void StatementChanged();
  void CheckStatement() const;
  void FindDatabase();
  void CopyMasterValues();
  // Opening steps shared by open and refresh: runs the statement on the query's connection.
  void RunStatement();
  void InitFieldDefs();
  bool FetchNextRow();
  bool FindBookmark(int32_t sequenceNo);
  void FetchAllWithWaitCursor();
  void ForgetDatabase();
  db::TcsCustomSQLDriver* Driver() const { return database_ ? database_->Driver() : nullptr; }
  uint8_t* Slot(TRecordBuffer record, const TField* field) const;
  int32_t SequenceNo(const uint8_t* record) const;

  // Stored properties.
  std::string databaseName_;
  core::TStringList sql_;
  bool paramCheck_ = true;
  db::TParams params_;
  TDataSource* dataSource_ = nullptr;
  TcsExecuteOptions executeOptions_;
  TcsQueryOptions queryOptions_;

  // Statement and connection state.
  std::string sqlText_;
  db::TcsCustomDatabase* database_ = nullptr;
  core::TcsConnection* connection_ = nullptr;
  bool prepared_ = false;
  int32_t rowsAffected_ = 0;
  bool changingSQL_ = false;
  // The connection carries a result whose rows were not all read.
  bool pendingRows_ = false;
  TcsDatalink masterLink_;

  // Layout and cache.
  TcsFieldOffsets offsets_;
  std::vector<int> slotSizes_;  // value bytes of each data field's slot
  int recordDataSize_ = 0;
  int recordInfoOffset_ = 0;
  int recordSize_ = 0;
  std::unique_ptr<TcsBuffers> buffers_;
  std::unique_ptr<TcsBlobList> blobs_;
  std::vector<uint8_t> fetchBuffer_;
  std::vector<uint8_t> oldValueBuffer_;
  int currentRecord_ = -1;
  int rowTotal_ = 0;
  int32_t lastSequenceNo_ = 0;
  bool allRowsFetched_ = false;
  bool cursorOpen_ = false;
  std::set<const TField*> blobModified_;
};

// The query component: TcsDataset with Prepare and UnPrepare offered to its users.
class TcsQuery : public TcsDataset {
 public:
  using TcsDataset::Prepare;
  using TcsDataset::TcsDataset;
  using TcsDataset::UnPrepare;
};

}  // namespace dataset
