// TcsDataset: field definitions and the record layout, the record cache, fetching, cursor moves,
// RecordCount, RecNo, bookmarks, refresh and close.
#include <cstring>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "dataset/FieldSlots.h"
#include "dataset/csTables.h"
#include "db/csConst.h"
#include "db/csHooks.h"

namespace dataset {

using namespace core;

// ---- field definitions and layout ----

void TcsDataset::AddFieldDefinition(const std::string& name, TFieldType dataType, int precision,
                                    bool readOnly, int position, bool required, int size) {
  TFieldDef d;
  // A name already defined gets the position appended. Example: a second "ID" at position 3
  // becomes "ID3".
  d.Name = FieldDefs().Find(name) ? name + std::to_string(position) : name;
  d.DataType = dataType;
  d.Required = required;
  d.Size = size;
  // Auto-increment fields are always read-only.
  d.ReadOnly = readOnly || dataType == ftAutoInc;
  if (dataType == ftFloat || dataType == ftCurrency || dataType == ftBCD) d.Precision = precision;
  // FieldNo is the 1-based index of the definition. Slot and StoreFieldValue rely on this when
  // they read offsets_[FieldNo - 1].
  d.FieldNo = FieldDefs().Count() + 1;
  FieldDefs().Add(std::move(d));
  offsets_.Add(recordDataSize_);
  int slot = FieldSlotSize(dataType, size);
  slotSizes_.push_back(slot);
  // Each slot takes one flag byte plus its size. Example: slots of 4 and 8 get offsets 0 and 5,
  // and the data size becomes 14.
  recordDataSize_ += slot + 1;
}

void TcsDataset::InitFieldDefs() {
  FieldDefs().Clear();
  offsets_.Clear();
  slotSizes_.clear();
  // Without a connection the statement is run here first, so the driver has a result to describe.
  if (!connection_) RunStatement();
  recordDataSize_ = 0;
  // The driver's DefineFields adds the columns through AddFieldDefinition, which needs
  // recordDataSize_ reset to 0 first.
  if (db::TcsCustomSQLDriver* d = Driver()) d->DefineFields(this);
  // A statement with no columns leaves the cursor closed and no rows pending.
  cursorOpen_ = FieldDefs().Count() > 0;
  pendingRows_ = cursorOpen_;
}

// ---- open and close ----

void TcsDataset::InternalOpen() {
  if (cursorOpen_) {
    if (db::TcsCustomSQLDriver* d = Driver()) d->CloseCursor(connection_);
    pendingRows_ = false;
  }
  allRowsFetched_ = false;
  cursorOpen_ = false;
  // The record size starts at 0 and is set below, once the data fields and the calculated fields
  // are known.
  buffers_ = std::make_unique<TcsBuffers>(0, executeOptions_.Contains(eoUniDirectional));
  blobs_ = std::make_unique<TcsBlobList>();
  RunStatement();
  InitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  lastSequenceNo_ = 0;
  rowTotal_ = 0;
  // Record layout: the data slots, then the calculated field slots, then a trailer at
  // recordInfoOffset_ that holds the sequence number and the bookmark flag.
  recordInfoOffset_ = recordDataSize_ + CalcFieldsSize();
  recordSize_ = recordInfoOffset_ + RecordTrailerSize;
  buffers_->SetRecordSize(recordSize_);
  fetchBuffer_.assign(recordSize_, 0);
  oldValueBuffer_.assign(recordSize_, 0);
  currentRecord_ = 0;
  if (db::TcsCustomSQLDriver* d = Driver()) d->AssignFieldOrigins(this);
  if (executeOptions_.Contains(eoCacheAll)) {
    FetchAllWithWaitCursor();
    // When the whole result was read and connection pooling is on, the connection goes back to the
    // pool at once.
    if (database_->ConnectionPoolSize() > 0 && allRowsFetched_) ReleaseOwnConnection();
  }
}

void TcsDataset::InternalClose() {
  cursorOpen_ = false;
  BindFields(false);
  DestroyFields();
  lastSequenceNo_ = 0;
  // -1 while closed. Open sets 0, before the first row.
  currentRecord_ = -1;
  buffers_.reset();
  blobs_.reset();
  blobModified_.clear();
  if (connection_ && database_ && database_->ConnectionPoolSize() > 0) ReleaseOwnConnection();
  allRowsFetched_ = false;
}

// ---- fetching ----

bool TcsDataset::FetchNextRow() {
  // With no fields there is nothing to fetch, and allRowsFetched_ is left unchanged.
  if (TDataSet::Fields().Count() == 0) return false;
  // Zeroed first, so any column the driver does not store reads as null.
  std::memset(fetchBuffer_.data(), 0, fetchBuffer_.size());
  db::TcsCustomSQLDriver* d = Driver();
  if (d && d->FetchRow(this, fetchBuffer_.data())) {
    ++lastSequenceNo_;
    ++rowTotal_;
    // Each cached row carries its sequence number (1 for the first row fetched), which serves as
    // its bookmark.
    std::memcpy(fetchBuffer_.data() + recordInfoOffset_ + SequenceNoOffset, &lastSequenceNo_,
                sizeof lastSequenceNo_);
    buffers_->AddRecord(fetchBuffer_.data());
    return true;
  }
  allRowsFetched_ = true;
  pendingRows_ = false;
  return false;
}

void TcsDataset::FetchRows(int count) {
  if (!buffers_) return;
  // A count of 0 or less reads until the driver has no more rows. Otherwise it reads at most count
  // rows.
  for (int i = 0; count <= 0 || i < count; ++i)
    if (!FetchNextRow()) break;
}

void TcsDataset::FetchAllWithWaitCursor() {
  if (database_) database_->BeginWaitCursor();
  try {
    FetchRows(0);
  } catch (...) {
    if (database_) database_->EndWaitCursor();
    throw;
  }
  if (database_) database_->EndWaitCursor();
}

// ---- reading rows for the cursor ----

TGetResult TcsDataset::GetRecord(TRecordBuffer buffer, TGetMode mode) {
  if (!buffers_) return TGetResult::grError;
  // The loop skips rows that FilterRecord rejects, in the direction of the move. For gmCurrent a
  // rejected row gives grError.
  for (;;) {
    TGetResult result = TGetResult::grOK;
    int count = buffers_->Count();
    switch (mode) {
      case TGetMode::gmCurrent:
        if (currentRecord_ < 1 || currentRecord_ > count) result = TGetResult::grError;
        break;
      case TGetMode::gmNext:
        ++currentRecord_;
        // Past the cached rows: EOF once the whole result is read, otherwise one more row is
        // fetched on demand.
        if (currentRecord_ > count) {
          if (allRowsFetched_) {
            result = TGetResult::grEOF;
            // Parks one past the last row. Example: 5 cached rows give position 6.
            currentRecord_ = count + 1;
            break;
          }
          bool fetched = false;
          try {
            fetched = FetchNextRow();
          } catch (...) {
            // The position stays on the last cached row, so that the next move tries again.
            --currentRecord_;
            throw;
          }
          if (!fetched) result = TGetResult::grEOF;
          // The row just fetched, or the last row when there was none.
          currentRecord_ = buffers_->Count();
        }
        break;
      case TGetMode::gmPrior:
        // At row 1 or before it, the position is not moved.
        if (currentRecord_ <= 1)
          result = TGetResult::grBOF;
        else
          --currentRecord_;
        break;
    }
    if (result != TGetResult::grOK) return result;
    buffers_->CopyRecord(buffer, currentRecord_);
    buffer[recordInfoOffset_ + BookmarkFlagOffset] = bfCurrent;
    GetCalcFields(buffer);
    if (FilterRecord(buffer)) return TGetResult::grOK;
    if (mode == TGetMode::gmCurrent) return TGetResult::grError;
  }
}

void TcsDataset::InternalLast() {
  // Reads the whole result first so that the end is known.
  if (!allRowsFetched_) FetchAllWithWaitCursor();
  // With one record kept, the row after the last is the one after that record.
  currentRecord_ = (buffers_->UniDirectional() ? buffers_->Count() : rowTotal_) + 1;
}

int TcsDataset::RecordCount() {
  return buffers_ ? buffers_->Count() : 0;
}

int TcsDataset::RecNo() {
  if (!buffers_) return -1;
  // An empty result has no row number, whatever position the last move left.
  if (buffers_->Count() == 0) return 0;
  if (State() != TDataSetState::CalcFields) UpdateCursorPos();
  // Position 0 (before the first row) is reported as row 1.
  if (currentRecord_ == 0) return 1;
  return currentRecord_;
}

void TcsDataset::SetRecNo(int value) {
  CheckBrowseMode();
  DoBeforeScroll();
  // A number inside the cache is set directly. A larger one steps forward with gmNext, fetching
  // rows, until it is reached or EOF. Values of 0 or less move nothing but still resync.
  if (value >= 1 && value <= buffers_->Count()) {
    currentRecord_ = value;
  } else if (value > 0) {
    std::vector<uint8_t> scratch(recordSize_);
    if (database_) database_->BeginWaitCursor();
    try {
      while (currentRecord_ < value &&
             GetRecord(scratch.data(), TGetMode::gmNext) != TGetResult::grEOF) {
      }
    } catch (...) {
      if (database_) database_->EndWaitCursor();
      throw;
    }
    if (database_) database_->EndWaitCursor();
  }
  Resync();
  DoAfterScroll();
}

// ---- bookmarks ----

int32_t TcsDataset::SequenceNo(const uint8_t* record) const {
  int32_t n;
  std::memcpy(&n, record + recordInfoOffset_ + SequenceNoOffset, sizeof n);
  return n;
}

TBookmark TcsDataset::GetBookmarkData(TRecordBuffer buffer) const {
  const uint8_t* p = buffer + recordInfoOffset_ + SequenceNoOffset;
  // The bookmark is the 4 bytes of the record's sequence number.
  return TBookmark(p, p + sizeof(int32_t));
}

bool TcsDataset::FindBookmark(int32_t sequenceNo) {
  if (currentRecord_ >= 1 && currentRecord_ <= rowTotal_) {
    const uint8_t* r = buffers_->Record(currentRecord_);
    if (r && SequenceNo(r) == sequenceNo) return true;
  }
  // Scans the cache. If the number is not there and rows remain, fetches every row and scans once
  // more.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 1; i <= buffers_->Count(); ++i) {
      if (SequenceNo(buffers_->Record(i)) == sequenceNo) {
        currentRecord_ = i;
        return true;
      }
    }
    // Not cached yet: read the rest of the result and look again.
    if (allRowsFetched_) break;
    FetchAllWithWaitCursor();
  }
  return false;
}

void TcsDataset::InternalGotoBookmark(const TBookmark& bookmark) {
  int32_t n = 0;
  // A bookmark of any size other than 4 bytes fails as not found.
  if (bookmark.size() == sizeof n) std::memcpy(&n, bookmark.data(), sizeof n);
  if (bookmark.size() != sizeof n || !FindBookmark(n)) DatabaseError(db::SBookmarkNotFound);
}

void TcsDataset::InternalSetToRecord(TRecordBuffer buffer) {
  InternalGotoBookmark(GetBookmarkData(buffer));
}

bool TcsDataset::BookmarkValid(const TBookmark& bookmark) {
  if (!Active() || bookmark.size() != sizeof(int32_t)) return false;
  CursorPosChanged();
  int32_t n;
  std::memcpy(&n, bookmark.data(), sizeof n);
  return FindBookmark(n);
}

int TcsDataset::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // An empty bookmark sorts before any other. Otherwise sequence numbers are compared, so fetch
  // order is bookmark order.
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return -1;
  if (b.empty()) return 1;
  int32_t x = 0, y = 0;
  std::memcpy(&x, a.data(), std::min(a.size(), sizeof x));
  std::memcpy(&y, b.data(), std::min(b.size(), sizeof y));
  return x < y ? -1 : x > y ? 1 : 0;
}

// ---- refresh ----

void TcsDataset::InternalRefresh() {
  // Noted before the cache is replaced, so the cursor can come back to the same row number.
  int noted = RecNo();
  cursorOpen_ = false;
  buffers_ = std::make_unique<TcsBuffers>(recordSize_, executeOptions_.Contains(eoUniDirectional));
  blobs_ = std::make_unique<TcsBlobList>();
  allRowsFetched_ = false;
  RunStatement();
  pendingRows_ = FieldDefs().Count() > 0;
  lastSequenceNo_ = 0;
  rowTotal_ = 0;
  currentRecord_ = 0;
  cursorOpen_ = true;
  // Off the main thread, eoCacheAll does not fetch every row on refresh.
  if (executeOptions_.Contains(eoCacheAll) && db::IsMainThread()) FetchRows(0);
  // Rows are otherwise fetched as the cursor moves; the row to stand on must be in the cache.
  if (noted > buffers_->Count()) FetchRows(noted - buffers_->Count());
  currentRecord_ = noted;
  CursorPosChanged();
}

}  // namespace dataset
