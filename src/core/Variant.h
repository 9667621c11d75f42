// Variant: the value of a field or a parameter (null, Boolean, integer, float, text, date-time,
// bytes) with the conversions between them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/DateTime.h"

namespace core {

using Bytes = std::vector<uint8_t>;

class Variant {
 public:
  enum class Kind { Null, Boolean, Integer, Float, Text, DateTime, Bytes };

  Variant() = default;  // null
  Variant(bool v) : v_(v) {}
  Variant(int v) : v_(int64_t(v)) {}
  Variant(int64_t v) : v_(v) {}
  Variant(double v) : v_(v) {}
  Variant(const char* v) : v_(std::string(v)) {}
  Variant(std::string v) : v_(std::move(v)) {}
  Variant(TDateTime v) : v_(v) {}
  Variant(core::Bytes v) : v_(std::move(v)) {}

  static Variant Null() { return Variant(); }

  Kind GetKind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return v_.index() == 0; }

  // Conversions. Null gives the empty value of the target (empty text, 0, false); text that does
  // not convert raises EConvertError with the message of the target type.
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  core::Bytes AsBytes() const;

  friend bool operator==(const Variant& a, const Variant& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, TDateTime, core::Bytes> v_;
};

// Float as text: 15 significant digits in the general format, "." as decimal separator
// (0.5, 0.333333333333333, 1.5E20, 1E-5).
std::string FloatToStr(double v);

}  // namespace core
