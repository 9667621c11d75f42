// TRecordStore: how the row decoder writes values into a dataset's record without knowing its
// layout.
#pragma once

#include <vector>

#include "core/FieldType.h"
#include "core/Variant.h"

namespace gateway {

// The three store routines of the SQL driver base. The dataset behind it owns the record layout:
// it keeps each value inside its field's slot (a longer string or byte value is cut to the slot).
class TRecordStore {
 public:
  virtual ~TRecordStore() = default;
  // Marks the field (numbered from 1) not null and copies `length` bytes, already in the slot's
  // form, into its slot. A field number beyond the record's data fields is ignored.
  virtual void StoreFieldValue(int fieldNo, const void* data, int length) = 0;
  // Stores a blob or memo value for the field.
  virtual void StoreBlobValue(int fieldNo, const core::Bytes& value) = 0;
  // Marks the field null.
  virtual void StoreNullValue(int fieldNo) = 0;
};

// Data fields are filled from the row; calculated and lookup fields are skipped.
enum class TFieldKind { fkData, fkCalculated, fkLookup };

// One field of the dataset as the row decoder needs to know it.
struct TRecordField {
  int FieldNo = 0;  // 1-based position among the result's columns (data fields only)
  core::TFieldType DataType = core::ftUnknown;
  int Size = 0;
  TFieldKind Kind = TFieldKind::fkData;
};

// The dataset's fields in field order, and the query option that trims string values.
struct TRecordLayout {
  std::vector<TRecordField> Fields;
  bool TrimAllStrings = false;
};

}  // namespace gateway
