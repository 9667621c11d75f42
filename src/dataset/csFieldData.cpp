// TcsDataset: field values by state, the driver's store routines and the blob values.
#include <cstring>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "dataset/csBlobStream.h"
#include "dataset/csTables.h"
#include "db/csConst.h"

namespace dataset {

using namespace core;

namespace {

// These types keep a closing zero byte at the end of their slot.
bool IsStringSlot(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString;
}

}  // namespace

// Picks the buffer that the current state reads and writes. Every field read and write goes
// through this.
TRecordBuffer TcsDataset::ActiveRecordBuffer() {
  switch (State()) {
    case TDataSetState::Browse:
    case TDataSetState::Edit:
    case TDataSetState::Insert:
    case TDataSetState::NewValue:
    case TDataSetState::BlockRead:
      return ActiveBuffer();  // null while the result has no rows
    case TDataSetState::CalcFields:
      return CalcBuffer();
    case TDataSetState::Filter:
      return FilterBuffer();
    case TDataSetState::OldValue:
      if (!buffers_) return nullptr;
      // Taken afresh at each read: the cache holds the row as it was before the edit.
      buffers_->CopyRecord(oldValueBuffer_.data(), currentRecord_);
      return oldValueBuffer_.data();
    default:
      return nullptr;
  }
}

uint8_t* TcsDataset::Slot(TRecordBuffer record, const TField* field) const {
  // Fields with FieldNo 1 and up use the offset list, and one above the list gives null. Any other
  // field lies after the data area at its own Offset.
  if (field->FieldNo() >= 1) {
    if (field->FieldNo() > offsets_.Count()) return nullptr;
    return record + offsets_[field->FieldNo() - 1];
  }
  return record + recordDataSize_ + field->Offset();
}

bool TcsDataset::ReadFieldData(const TField* field, void* target) {
  TRecordBuffer record = ActiveRecordBuffer();
  if (!record) return false;
  // Calculated values are readable only in Browse, Edit, Insert and CalcFields.
  if (field->Calculated()) {
    TDataSetState s = State();
    if (s != TDataSetState::Browse && s != TDataSetState::Edit && s != TDataSetState::Insert &&
        s != TDataSetState::CalcFields)
      return false;
  }
  const uint8_t* slot = Slot(record, field);
  // Byte 0 of a slot is the null flag. When it is 0, false is returned and target is not touched.
  // A null target only tests for a value.
  if (!slot || slot[0] == 0) return false;
  if (target) {
    // Wide strings copy Size bytes; other types copy DataSize bytes.
    int length = field->DataType() == ftWideString ? field->Size() : field->DataSize();
    std::memcpy(target, slot + 1, length);
  }
  return true;
}

void TcsDataset::WriteFieldData(TField* field, const void* source) {
  TDataSetState s = State();
  // Any state other than these raises a not-editing error.
  if (s != TDataSetState::Edit && s != TDataSetState::Insert && s != TDataSetState::SetKey &&
      s != TDataSetState::CalcFields && s != TDataSetState::Filter &&
      s != TDataSetState::NewValue && s != TDataSetState::InternalCalc)
    DatabaseError(db::SNotEditing);
  TRecordBuffer record = ActiveRecordBuffer();
  if (!record) DatabaseError(db::SNotEditing);
  uint8_t* slot = Slot(record, field);
  if (!slot) DatabaseError(Format(db::SFieldNotFound, {field->FieldName()}));
  // Calculated fields skip the read-only check, validation and the CalcFields ban, so they can be
  // set while calculating.
  if (field->Calculated()) {
    slot[0] = source ? 1 : 0;
    if (source) std::memcpy(slot + 1, source, field->DataSize());
  } else {
    if (s == TDataSetState::CalcFields) DatabaseError(db::SNotEditing);
    // In SetKey and Filter states, read-only fields may be written.
    if (field->ReadOnly() && s != TDataSetState::SetKey && s != TDataSetState::Filter)
      DatabaseError(Format(db::SFieldReadOnly, {field->DisplayName()}));
    field->Validate(source);
    slot[0] = source ? 1 : 0;
    if (source) {
      TFieldType t = field->DataType();
      // For blob fields source is a std::string. The slot keeps a blob-list number, not the bytes.
      if (field->IsBlob()) {
        PutBlobValue(field, record, *static_cast<const std::string*>(source));
      } else if (t == ftString && queryOptions_.Contains(TrimAllStrings)) {
        const char* text = static_cast<const char*>(source);
        // Trailing blanks are cut, and the slot is zeroed first, so no old bytes remain after a
        // shorter value.
        std::string v = TrimRight(std::string_view(text, strnlen(text, field->DataSize())));
        std::memset(slot + 1, 0, field->DataSize());
        std::memcpy(slot + 1, v.data(), std::min<size_t>(v.size(), field->Size()));
      } else {
        std::memcpy(slot + 1, source, field->DataSize());
      }
    }
  }
  // Field-change events are not sent while calculating, filtering or setting new values.
  if (s != TDataSetState::CalcFields && s != TDataSetState::Filter && s != TDataSetState::NewValue)
    DataEvent(TDataEvent::deFieldChange, field);
}

// ---- the driver's store routines ----

void TcsDataset::StoreFieldValue(int fieldNo, TRecordBuffer buffer, int length, const void* data) {
  // Field numbers out of range are ignored without error.
  if (fieldNo < 1 || fieldNo > offsets_.Count()) return;
  uint8_t* slot = buffer + offsets_[fieldNo - 1];
  slot[0] = 1;
  int room = slotSizes_[fieldNo - 1];
  // A string slot keeps its closing 0 byte: a longer value is cut to the declared size.
  if (IsStringSlot(FieldDefs()[fieldNo - 1].DataType)) room -= 1;
  // Example: a string slot of 11 bytes has room 10, so a 15-byte value stores its first 10 bytes.
  if (length > room) length = room;
  if (length > 0) std::memcpy(slot + 1, data, length);
}

void TcsDataset::StoreNullValue(int fieldNo, TRecordBuffer buffer) {
  if (fieldNo < 1 || fieldNo > offsets_.Count()) return;
  // Clears only the flag byte. The old value bytes stay, but they read as null.
  buffer[offsets_[fieldNo - 1]] = 0;
}

void TcsDataset::StoreBlobValue(db::TcsDriverField* field, TRecordBuffer buffer, int length,
                                const void* data) {
  auto* f = dynamic_cast<TField*>(field);
  // A driver field that is not a TField is dropped without error.
  if (!f) return;
  uint8_t* slot = Slot(buffer, f);
  if (!slot) return;
  slot[0] = 1;
  PutBlobValue(f, buffer, std::string_view(static_cast<const char*>(data), length));
}

// ---- blob values ----

std::string TcsDataset::GetBlobValue(const TField* field, TRecordBuffer record) const {
  const uint8_t* slot = Slot(record, field);
  if (!slot || !blobs_) return {};
  uint32_t number;
  // After the flag byte the slot holds a 4-byte blob number. 0 means no blob yet and gives an
  // empty string.
  std::memcpy(&number, slot + 1, sizeof number);
  return number == 0 ? std::string() : blobs_->GetBlob(static_cast<int>(number));
}

void TcsDataset::PutBlobValue(const TField* field, TRecordBuffer record, std::string_view bytes) {
  uint8_t* slot = Slot(record, field);
  if (!slot) return;
  // A missing blob list is created here, so a store never fails for lack of one.
  if (!blobs_) blobs_ = std::make_unique<TcsBlobList>();
  uint32_t number;
  std::memcpy(&number, slot + 1, sizeof number);
  // Records sharing the number see the new bytes. A number from another result is not reused.
  if (number != 0 && static_cast<int>(number) <= blobs_->Count()) {
    blobs_->ReplaceBlob(static_cast<int>(number), bytes);
    return;
  }
  number = static_cast<uint32_t>(blobs_->AddBlob(bytes));
  // The new number is written into the slot, so later writes to this record replace the blob in
  // place.
  std::memcpy(slot + 1, &number, sizeof number);
}

std::unique_ptr<TStream> TcsDataset::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return std::make_unique<TBlobStream>(field, mode);
}

}  // namespace dataset
