// Field objects: one per column or calculated value, with typed access to the current record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/FieldType.h"
#include "core/Variant.h"
#include "dataset/DataSetTypes.h"
#include "db/csDriverDataSet.h"

namespace dataset {

class TDataSet;

// A field reads and writes its value through its dataset, which picks the record by its state.
// Values travel in the record slot's binary form (see FieldSlots.h); the typed accessors convert.
class TField : public db::TcsDriverField {
 public:
  TField(std::string fieldName, core::TFieldType type, int size = 0,
         TFieldKind kind = TFieldKind::fkData);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return fieldName_; }
  std::string DisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(std::string s) { displayLabel_ = std::move(s); }
  core::TFieldType DataType() const override { return dataType_; }
  int Size() const override { return size_; }
  // Bytes of the value in a record slot, without the flag byte.
  int DataSize() const;
  // The column's position counted from 1; 0 for calculated and lookup fields.
  int FieldNo() const override { return fieldNo_; }
  TFieldKind FieldKind() const override { return kind_; }
  bool Calculated() const { return kind_ != TFieldKind::fkData; }
  bool IsBlob() const;
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  bool Required() const { return required_; }
  void SetRequired(bool v) { required_ = v; }
  // Fixed-length character data (the master link passes such values as ftFixedChar).
  bool FixedChar() const { return fixedChar_; }
  void SetFixedChar(bool v) { fixedChar_ = v; }
  const std::string& Origin() const { return origin_; }
  void SetOrigin(const std::string& s) override { origin_ = s; }
  // Where a calculated field's slot starts inside the calculated-field area.
  int Offset() const { return offset_; }
  TDataSet* DataSet() const { return dataSet_; }

  bool IsNull() const;
  core::Variant Value() const;
  void SetValue(const core::Variant& v);
  std::string AsString() const;
  void SetAsString(std::string_view s);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t v);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t v);
  double AsFloat() const;
  void SetAsFloat(double v);
  bool AsBoolean() const;
  void SetAsBoolean(bool v);
  core::TDateTime AsDateTime() const;
  void SetAsDateTime(core::TDateTime v);
  // The value before the pending edit: the row as the dataset's cache holds it.
  core::Variant OldValue() const;
  // Makes the value null.
  void Clear() { SetData(nullptr); }

  std::function<void(TField*)> OnValidate;
  std::function<void(TField*)> OnChange;

  // For the dataset: the raw value bytes (false when null; `buffer` may be null to test only).
  bool GetData(void* buffer) const;
  // Writes raw value bytes through the dataset; null writes a null value. Blob fields take a
  // std::string holding the whole value.
  void SetData(const void* buffer);
  // Runs OnValidate while the field reads as the pending value in `buffer`.
  void Validate(const void* buffer);
  void Change();
  void Bind(TDataSet* ds, int fieldNo) {
    dataSet_ = ds;
    fieldNo_ = fieldNo;
  }
  void SetOffset(int offset) { offset_ = offset; }

 private:
  core::Variant Decode(const uint8_t* bytes) const;
  std::vector<uint8_t> Encode(const core::Variant& v) const;
  void SetBlobValue(const std::string& bytes);

  std::string fieldName_;
  std::string displayLabel_;
  core::TFieldType dataType_;
  int size_;
  TFieldKind kind_;
  int fieldNo_ = 0;
  int offset_ = 0;
  bool readOnly_ = false;
  bool required_ = false;
  bool fixedChar_ = false;
  std::string origin_;
  TDataSet* dataSet_ = nullptr;
  const void* validating_ = nullptr;
  bool isValidating_ = false;
};

// The dataset's fields in order; owns them.
class TFields {
 public:
  int Count() const { return static_cast<int>(fields_.size()); }
  TField* operator[](int i) const { return fields_.at(i).get(); }
  TField* Add(std::unique_ptr<TField> f);
  void Clear() { fields_.clear(); }
  // The field of that name (letter case ignored), or null.
  TField* FindField(std::string_view name) const;
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  std::vector<std::unique_ptr<TField>> fields_;
};

}  // namespace dataset
