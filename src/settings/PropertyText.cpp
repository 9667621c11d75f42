// Value texts over Qt's property reflection: integers and other enumerations as decimal numbers,
// Booleans as "TRUE"/"FALSE", characters and strings as themselves, registered types by their
// own rules; everything else has no text.
#include "settings/PropertyText.h"

#include <QMetaEnum>
#include <limits>
#include <map>
#include <mutex>

#include "core/Exceptions.h"
#include "core/Text.h"

namespace settings {

namespace {

// Function-local statics are built on first use, so RegisterValueType can run from static
// initializers in other files without depending on initialization order.
std::mutex& TypesLock() {
  static std::mutex lock;
  return lock;
}

// Maps a meta type id to its text form; it is read and written only under TypesLock.
std::map<int, TcsValueType>& Types() {
  static std::map<int, TcsValueType> types;
  return types;
}

// The pointer refers to a map node, and std::map keeps its nodes in place when other ids are
// added.
const TcsValueType* FindType(int id) {
  std::lock_guard<std::mutex> guard(TypesLock());
  auto it = Types().find(id);
  return it == Types().end() ? nullptr : &it->second;
}

[[noreturn]] void InvalidInteger(const std::string& text) {
  throw core::EConvertError(core::Format("'%s' is not a valid integer value", {text}));
}

// A decimal number within [lo, hi], or the conversion error.
int64_t IntegerIn(const std::string& text, int64_t lo, int64_t hi) {
  int64_t v = core::StrToInt64(text);
  // For example, "300" for a UChar property (range 0..255) raises the same conversion error as a
  // text that is not a number.
  if (v < lo || v > hi) InvalidInteger(text);
  return v;
}

template <typename T>
bool IntegerRange(int64_t& lo, int64_t& hi) {
  // Returns true so that StoredInteger can return this call directly from each case.
  lo = std::numeric_limits<T>::min();
  hi = std::numeric_limits<T>::max();
  return true;
}

// The range of an integer type that is stored as a decimal number; false for other types.
// 64-bit integers are not stored.
bool StoredInteger(int id, int64_t& lo, int64_t& hi) {
  // Long and LongLong ids fall to the default, so such properties get no text and are never
  // stored.
  switch (id) {
    case QMetaType::Int:
      return IntegerRange<int32_t>(lo, hi);
    case QMetaType::UInt:
      return IntegerRange<uint32_t>(lo, hi);
    case QMetaType::Short:
      return IntegerRange<int16_t>(lo, hi);
    case QMetaType::UShort:
      return IntegerRange<uint16_t>(lo, hi);
    case QMetaType::SChar:
      return IntegerRange<signed char>(lo, hi);
    case QMetaType::UChar:
      return IntegerRange<unsigned char>(lo, hi);
    default:
      return false;
  }
}

// Flag (set) properties are excluded here and fall through to the other kinds.
bool IsEnumeration(const QMetaProperty& p) {
  return p.isEnumType() && !p.isFlagType();
}

}  // namespace

QString FromCp1252(const std::string& text) {
  return QString::fromStdString(core::Cp1252ToUtf8(text));
}

std::string ToCp1252(const QString& text) {
  return core::Utf8ToCp1252(text.toStdString());
}

void RegisterValueType(int metaTypeId, TcsValueType type) {
  std::lock_guard<std::mutex> guard(TypesLock());
  Types()[metaTypeId] = std::move(type);
}

std::string PropertyText(const QObject* object, const QMetaProperty& p) {
  // An unreadable property yields empty text. LoadProperties passes that as the default, and
  // ApplyPropertyText ignores it.
  if (!p.isReadable()) return {};
  QVariant v = p.read(object);
  int id = p.metaType().id();
  int64_t lo, hi;
  // The enumeration test comes before the integer ids, so an enumeration is stored as its numeric
  // value, such as "2", not as its key name.
  if (IsEnumeration(p)) return core::IntToStr(v.toInt());
  if (id == QMetaType::Bool) return v.toBool() ? "TRUE" : "FALSE";
  if (StoredInteger(id, lo, hi)) return core::IntToStr(v.toLongLong());
  if (id == QMetaType::QString) return ToCp1252(v.toString());
  if (id == QMetaType::QChar) return ToCp1252(QString(v.toChar()));
  // A plain char is stored as its one raw byte, without the 8-bit conversion used for QChar.
  if (id == QMetaType::Char) return std::string(1, v.value<char>());
  if (const TcsValueType* type = FindType(id)) return type->ToText(v);
  return {};
}

void ApplyPropertyText(QObject* object, const QMetaProperty& p, const std::string& text) {
  if (text.empty() || !p.isWritable()) return;
  int id = p.metaType().id();
  int64_t lo, hi;
  QVariant v;
  if (IsEnumeration(p)) {
    // No range check is made here; the number is written as an int whatever keys the enumeration
    // has.
    v = core::StrToInt(text);
  } else if (id == QMetaType::Bool) {
    if (text == "TRUE")
      v = true;
    else if (text == "FALSE")
      v = false;
    else
      return;
  } else if (StoredInteger(id, lo, hi)) {
    // The number is range-checked against the exact type, carried as qlonglong and then converted
    // to the property's own type; a failed conversion leaves the property unchanged.
    v = QVariant::fromValue(static_cast<qlonglong>(IntegerIn(text, lo, hi)));
    if (!v.convert(p.metaType())) return;
  } else if (id == QMetaType::QString) {
    v = FromCp1252(text);
  } else if (id == QMetaType::QChar) {
    // Only the first byte counts, so "Ab" sets 'A'.
    QString s = FromCp1252(text.substr(0, 1));
    v = QVariant::fromValue(s.isEmpty() ? QChar() : s.front());
  } else if (id == QMetaType::Char) {
    // front() has a byte to return because an empty text returned at the start.
    v = QVariant::fromValue(text.front());
  } else if (const TcsValueType* type = FindType(id)) {
    v = type->FromText(text);
    if (!v.isValid()) return;
  } else {
    return;
  }
  p.write(object, v);
}

}  // namespace settings
