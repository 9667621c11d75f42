// Field objects: typed access to the value bytes of the dataset's active record.
#include "dataset/Fields.h"

#include <cstring>

#include "core/Exceptions.h"
#include "core/Regional.h"
#include "core/Text.h"
#include "dataset/DataSet.h"
#include "dataset/FieldSlots.h"
#include "dataset/Streams.h"

namespace dataset {

using namespace core;

namespace {

template <typename T>
T Load(const uint8_t* p) {
  T v;
  // memcpy reads values at any offset inside the record bytes, which need not be aligned for T.
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void StoreTo(std::vector<uint8_t>& b, T v) {
  // Writes at the start of b, which Encode sizes to DataSize(), at least sizeof(T) for each type
  // that uses it.
  std::memcpy(b.data(), &v, sizeof v);
}

bool IsTextType(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString;
}

bool IsMemoType(TFieldType t) {
  return t == ftMemo || t == ftFmtMemo || t == ftOraClob || t == ftWideMemo;
}

}  // namespace

TField::TField(std::string fieldName, TFieldType type, int size, TFieldKind kind)
    : fieldName_(std::move(fieldName)), dataType_(type), size_(size), kind_(kind) {}

int TField::DataSize() const {
  return FieldSlotSize(dataType_, size_);
}

bool TField::IsBlob() const {
  return IsBlobType(dataType_);
}

bool TField::GetData(void* buffer) const {
  // During Validate, reads come from the pending buffer instead of the dataset; a null pending
  // buffer reads as a null value.
  if (isValidating_) {
    if (!validating_) return false;
    // Blob values are not copied, because their pending buffer holds a std::string and Value reads
    // that string directly.
    if (buffer && !IsBlob()) std::memcpy(buffer, validating_, DataSize());
    return true;
  }
  // A field that is not bound to a dataset reads as null.
  if (!dataSet_) return false;
  return dataSet_->GetFieldData(this, buffer);
}

void TField::SetData(const void* buffer) {
  if (!dataSet_) throw EDatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
  dataSet_->SetFieldData(this, buffer);
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  isValidating_ = true;
  validating_ = buffer;
  try {
    OnValidate(this);
  } catch (...) {
    isValidating_ = false;
    validating_ = nullptr;
    throw;
  }
  isValidating_ = false;
  validating_ = nullptr;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

bool TField::IsNull() const {
  // A null buffer tests for presence only, with no copy.
  return !GetData(nullptr);
}

Variant TField::Value() const {
  if (IsBlob()) {
    std::string bytes;
    if (isValidating_) {
      if (!validating_) return Variant();
      bytes = *static_cast<const std::string*>(validating_);
    } else {
      if (!GetData(nullptr)) return Variant();
      // Reads the whole blob through a temporary read stream.
      bytes = dataSet_->CreateBlobStream(const_cast<TField*>(this), TBlobStreamMode::bmRead)
                  ->ReadString();
    }
    // Memo types come back as text and other blobs as Bytes.
    if (IsMemoType(dataType_)) return Variant(std::move(bytes));
    return Variant(Bytes(bytes.begin(), bytes.end()));
  }
  // The buffer is zero-filled and one byte longer than the slot, so Decode always sees terminated
  // bytes.
  std::vector<uint8_t> buf(DataSize() + 1, 0);
  if (!GetData(buf.data())) return Variant();
  return Decode(buf.data());
}

Variant TField::Decode(const uint8_t* p) const {
  switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString: {
      const char* s = reinterpret_cast<const char*>(p);
      // strnlen stops at the first 0 byte or at DataSize(); a size-10 text field reads at most 11
      // bytes.
      return Variant(std::string(s, strnlen(s, DataSize())));
    }
    case ftSmallint:
      return Variant(int64_t(Load<int16_t>(p)));
    case ftWord:
      return Variant(int64_t(Load<uint16_t>(p)));
    case ftInteger:
    case ftAutoInc:
      return Variant(int64_t(Load<int32_t>(p)));
    case ftLargeint:
      return Variant(Load<int64_t>(p));
    case ftBoolean:
      // Any nonzero 16-bit value reads as true.
      return Variant(Load<int16_t>(p) != 0);
    case ftFloat:
    case ftCurrency:
      return Variant(Load<double>(p));
    case ftDate:
      // The slot holds a day count; subtracting DateDelta gives the TDateTime day number.
      return Variant(TDateTime{double(Load<int32_t>(p)) - DateDelta});
    case ftTime:
      // The slot holds milliseconds since midnight, so half of MSecsPerDay reads as 0.5, which is
      // noon.
      return Variant(TDateTime{double(Load<int32_t>(p)) / MSecsPerDay});
    case ftDateTime:
      // The slot holds milliseconds as a double, converted back through a time stamp.
      return Variant(TimeStampToDateTime(MSecsToTimeStamp(Load<double>(p))));
    case ftBytes:
    case ftVarBytes:
    case ftBCD:
      return Variant(Bytes(p, p + DataSize()));
    default:
      return Variant();
  }
}

std::vector<uint8_t> TField::Encode(const Variant& v) const {
  // Zero fill leaves text shorter than the slot padded with 0 bytes, and bytes beyond the input
  // stay 0.
  std::vector<uint8_t> b(DataSize(), 0);
  switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString: {
      std::string s = v.AsString();
      // Cut at the declared size so that the closing 0 byte stays.
      std::memcpy(b.data(), s.data(), std::min<size_t>(s.size(), size_));
      break;
    }
    case ftSmallint:
      // The casts keep only the low bits, so 70000 stored in an ftSmallint reads back as 4464.
      StoreTo(b, static_cast<int16_t>(v.AsLargeInt()));
      break;
    case ftWord:
      StoreTo(b, static_cast<uint16_t>(v.AsLargeInt()));
      break;
    case ftInteger:
    case ftAutoInc:
      StoreTo(b, static_cast<int32_t>(v.AsLargeInt()));
      break;
    case ftLargeint:
      StoreTo(b, v.AsLargeInt());
      break;
    case ftBoolean:
      StoreTo(b, static_cast<int16_t>(v.AsBoolean() ? 1 : 0));
      break;
    case ftFloat:
    case ftCurrency:
      StoreTo(b, v.AsFloat());
      break;
    case ftDate:
      StoreTo(b, DateTimeToTimeStamp(v.AsDateTime()).Date);
      break;
    case ftTime: {
      TDateTime dt = v.AsDateTime();
      // Text is parsed with the regional time format, and a failed parse raises EConvertError
      // instead of storing a time.
      if (v.GetKind() == Variant::Kind::Text) {
        auto t = TryStrToTime(v.AsString(), GetFormatSettings());
        if (!t) throw EConvertError(Format("'%s' is not a valid time", {v.AsString()}));
        dt = *t;
      }
      StoreTo(b, DateTimeToTimeStamp(dt).Time);
      break;
    }
    case ftDateTime:
      StoreTo(b, TimeStampToMSecs(DateTimeToTimeStamp(v.AsDateTime())));
      break;
    case ftBytes:
    case ftVarBytes:
    case ftBCD: {
      Bytes bytes = v.AsBytes();
      // At most the slot's size is copied, and longer input is cut off.
      std::memcpy(b.data(), bytes.data(), std::min(bytes.size(), b.size()));
      break;
    }
    default:
      throw EDatabaseError(Format("Type mismatch for field '%s'", {DisplayName()}));
  }
  return b;
}

void TField::SetValue(const Variant& v) {
  // A null Variant always clears, whatever the field type.
  if (v.IsNull()) {
    Clear();
    return;
  }
  if (IsBlob()) {
    std::string bytes = v.AsString();
    SetBlobValue(bytes);
    return;
  }
  // Text that is empty makes a non-text field null, as an emptied edit box does.
  if (!IsTextType(dataType_) && v.GetKind() == Variant::Kind::Text && Trim(v.AsString()).empty()) {
    Clear();
    return;
  }
  std::vector<uint8_t> b = Encode(v);
  SetData(b.data());
}

void TField::SetBlobValue(const std::string& bytes) {
  if (!dataSet_) throw EDatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
  auto stream = dataSet_->CreateBlobStream(this, TBlobStreamMode::bmWrite);
  stream->WriteString(bytes);
}

std::string TField::AsString() const {
  Variant v = Value();
  if (v.IsNull()) return "";
  // Dates and times are formatted with the regional short date and long time formats; ftDateTime
  // values fall through to the Variant's own text.
  if (v.GetKind() == Variant::Kind::DateTime) {
    TFormatSettings fs = GetFormatSettings();
    if (dataType_ == ftDate) return FormatDateTime(fs.ShortDateFormat, v.AsDateTime(), fs);
    if (dataType_ == ftTime) return FormatDateTime(fs.LongTimeFormat, v.AsDateTime(), fs);
  }
  return v.AsString();
}

void TField::SetAsString(std::string_view s) {
  SetValue(Variant(std::string(s)));
}

int32_t TField::AsInteger() const {
  return Value().AsInteger();
}
void TField::SetAsInteger(int32_t v) {
  SetValue(Variant(int64_t(v)));
}
int64_t TField::AsLargeInt() const {
  return Value().AsLargeInt();
}
void TField::SetAsLargeInt(int64_t v) {
  SetValue(Variant(v));
}
double TField::AsFloat() const {
  return Value().AsFloat();
}
void TField::SetAsFloat(double v) {
  SetValue(Variant(v));
}
bool TField::AsBoolean() const {
  return Value().AsBoolean();
}
void TField::SetAsBoolean(bool v) {
  SetValue(Variant(v));
}
TDateTime TField::AsDateTime() const {
  return Value().AsDateTime();
}
void TField::SetAsDateTime(TDateTime v) {
  SetValue(Variant(v));
}

Variant TField::OldValue() const {
  if (!dataSet_) return Variant();
  // The OldValue state makes GetFieldData read the cached row; the saved state is restored on both
  // the normal and the exception path.
  TDataSetState saved = dataSet_->SetTempState(TDataSetState::OldValue);
  try {
    Variant v = Value();
    dataSet_->RestoreState(saved);
    return v;
  } catch (...) {
    dataSet_->RestoreState(saved);
    throw;
  }
}

TField* TFields::Add(std::unique_ptr<TField> f) {
  fields_.push_back(std::move(f));
  // The returned pointer is not owning, and it stays valid until Clear.
  return fields_.back().get();
}

TField* TFields::FindField(std::string_view name) const {
  for (const auto& f : fields_)
    if (SameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

}  // namespace dataset
