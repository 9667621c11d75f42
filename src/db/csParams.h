// TParam and TParams: a statement's parameter entries, one per marker, sharing values by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/FieldType.h"
#include "core/Variant.h"

namespace db {

// One parameter entry. Entries of one name in the same collection share one data type, one value
// and one bound flag, so setting any of them sets them all.
class TParam {
 public:
  const std::string& Name() const { return name_; }

  core::TFieldType DataType() const { return shared_->DataType; }
  void SetDataType(core::TFieldType t) { shared_->DataType = t; }

  const core::Variant& Value() const { return shared_->Value; }
  // Stores the value as it is (the data type stays) and marks the entry bound.
  void SetValue(const core::Variant& v);
  // Null value, not bound; the data type stays.
  void Clear();
  bool IsNull() const { return shared_->Value.IsNull(); }
  bool Bound() const { return shared_->Bound; }
  void SetBound(bool b) { shared_->Bound = b; }
  // Copies data type, value and bound flag of another entry.
  void Assign(const TParam& src);

  // The value in the wanted form; text that does not convert raises EConvertError.
  std::string AsString() const { return Value().AsString(); }
  int32_t AsInteger() const { return Value().AsInteger(); }
  int64_t AsLargeInt() const { return Value().AsLargeInt(); }
  bool AsBoolean() const { return Value().AsBoolean(); }
  double AsFloat() const { return Value().AsFloat(); }
  core::TDateTime AsDateTime() const { return Value().AsDateTime(); }
  core::Bytes AsBytes() const { return Value().AsBytes(); }

  // Typed setters: each stores the value and gives the entry the matching data type.
  // Text keeps ftFixedChar, ftWideString and ftFixedWideChar and otherwise makes ftString.
  void SetAsString(const std::string& v);
  void SetAsInteger(int32_t v) { Set(core::ftInteger, core::Variant(v)); }
  void SetAsSmallInt(int16_t v) { Set(core::ftSmallint, core::Variant(int32_t(v))); }
  void SetAsLargeInt(int64_t v) { Set(core::ftLargeint, core::Variant(v)); }
  void SetAsBoolean(bool v) { Set(core::ftBoolean, core::Variant(v)); }
  void SetAsFloat(double v) { Set(core::ftFloat, core::Variant(v)); }
  void SetAsCurrency(double v) { Set(core::ftCurrency, core::Variant(v)); }
  void SetAsDate(core::TDateTime v) { Set(core::ftDate, core::Variant(v)); }
  void SetAsTime(core::TDateTime v) { Set(core::ftTime, core::Variant(v)); }
  void SetAsDateTime(core::TDateTime v) { Set(core::ftDateTime, core::Variant(v)); }
  void SetAsBlob(core::Bytes v) { Set(core::ftBlob, core::Variant(std::move(v))); }
  void SetAsMemo(const std::string& v) { Set(core::ftMemo, core::Variant(v)); }

 private:
  friend class TParams;
  struct Shared {
    core::TFieldType DataType = core::ftUnknown;
    core::Variant Value;
    bool Bound = false;
  };
  TParam(std::string name, std::shared_ptr<Shared> shared)
      : name_(std::move(name)), shared_(std::move(shared)) {}
  void Set(core::TFieldType t, core::Variant v);

  std::string name_;
  std::shared_ptr<Shared> shared_;
};

// The ordered parameter entries of one statement. Names are compared without regard to case.
class TParams {
 public:
  TParams() = default;
  // Copies names, types and values; the copy shares nothing with the source.
  TParams(const TParams& src) { Assign(src); }
  TParams& operator=(const TParams& src);
  TParams(TParams&&) noexcept = default;
  TParams& operator=(TParams&&) noexcept = default;

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  // Raises the general error "List index out of bounds (%d)" for a position outside the list.
  TParam& operator[](int i);
  const TParam& operator[](int i) const;
  TParam& Items(int i) { return (*this)[i]; }

  // Appends an entry. An entry of the same name already present lends it its shared value and
  // type (the given type then applies to all of them only when it is not ftUnknown).
  TParam& AddParam(const std::string& name, core::TFieldType type = core::ftUnknown);
  // The first entry of that name, or null.
  TParam* FindParam(std::string_view name);
  const TParam* FindParam(std::string_view name) const;
  // The first entry of that name; EDatabaseError "Parameter '%s' not found" when absent.
  TParam& ParamByName(std::string_view name);
  void Clear() { items_.clear(); }
  // Replaces all entries by copies of the source's (names, types, values).
  void Assign(const TParams& src);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace db
