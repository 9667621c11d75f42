// Conversions of Variant values.
#include "core/Variant.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Exceptions.h"
#include "core/Regional.h"
#include "core/Text.h"

namespace core {

std::string FloatToStr(double v) {
  // NaN and the infinities are named before snprintf, so the exponent rewrite below only sees
  // finite output.
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  // printf writes exponents as E+20 / E-05; the general format writes E20 / E-5.
  std::string s = buf;
  // Leading zeros of the exponent are dropped and a "+" sign is dropped, but at least one digit
  // stays: "1.5E+20" becomes "1.5E20", "1E-05" becomes "1E-5".
  size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    size_t k = (exp[0] == '-' || exp[0] == '+') ? 1 : 0;
    while (k + 1 < exp.size() && exp[k] == '0') ++k;
    s = mant + "E" + (neg ? "-" : "") + exp.substr(k);
  }
  return s;
}

std::string Variant::AsString() const {
  switch (GetKind()) {
    case Kind::Null:
      return "";
    case Kind::Boolean:
      return std::get<bool>(v_) ? "True" : "False";
    case Kind::Integer:
      return std::to_string(std::get<int64_t>(v_));
    case Kind::Float:
      return FloatToStr(std::get<double>(v_));
    case Kind::Text:
      return std::get<std::string>(v_);
    case Kind::DateTime: {
      TDateTime dt = std::get<TDateTime>(v_);
      TFormatSettings fs = GetFormatSettings();
      TimeParts t = DecodeTime(dt);
      // A value with no time of day prints the short date alone. Otherwise it prints date, a space
      // and the long time, using whatever process-wide settings are current.
      if (t.Hour == 0 && t.Min == 0 && t.Sec == 0 && t.MSec == 0)
        return FormatDateTime(fs.ShortDateFormat, dt, fs);
      return FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, dt, fs);
    }
    case Kind::Bytes: {
      const auto& b = std::get<core::Bytes>(v_);
      return std::string(b.begin(), b.end());
    }
  }
  return "";
}

int64_t Variant::AsLargeInt() const {
  switch (GetKind()) {
    case Kind::Null:
      return 0;
    case Kind::Boolean:
      // True converts to -1 here, in AsFloat and in AsDateTime, so AsInteger on true gives -1.
      return std::get<bool>(v_) ? -1 : 0;
    case Kind::Integer:
      return std::get<int64_t>(v_);
    case Kind::Float:
      // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. A date-time is
      // instead cut toward zero by the cast, so 1.75 gives 1.
      return static_cast<int64_t>(std::llround(std::get<double>(v_)));
    case Kind::DateTime:
      return static_cast<int64_t>(std::get<TDateTime>(v_).Value);
    default:
      // Text and bytes are parsed as decimal integers through their text. Anything that does not
      // parse raises EConvertError.
      return StrToInt64(AsString());
  }
}

int32_t Variant::AsInteger() const {
  // Text is parsed as 32-bit directly, so text out of that range raises EConvertError. Other kinds
  // are narrowed from the 64-bit result by static_cast.
  if (GetKind() == Kind::Text) return StrToInt(std::get<std::string>(v_));
  return static_cast<int32_t>(AsLargeInt());
}

double Variant::AsFloat() const {
  switch (GetKind()) {
    case Kind::Null:
      return 0;
    case Kind::Boolean:
      return std::get<bool>(v_) ? -1 : 0;
    case Kind::Integer:
      return double(std::get<int64_t>(v_));
    case Kind::Float:
      return std::get<double>(v_);
    case Kind::DateTime:
      return std::get<TDateTime>(v_).Value;
    default:
      return StrToFloat(AsString());
  }
}

bool Variant::AsBoolean() const {
  switch (GetKind()) {
    case Kind::Null:
      return false;
    case Kind::Boolean:
      return std::get<bool>(v_);
    case Kind::Integer:
      return std::get<int64_t>(v_) != 0;
    case Kind::Float:
      return std::get<double>(v_) != 0;
    case Kind::DateTime:
      return std::get<TDateTime>(v_).Value != 0;
    default:
      return StrToBool(AsString());
  }
}

TDateTime Variant::AsDateTime() const {
  switch (GetKind()) {
    case Kind::Null:
      return TDateTime{0};
    case Kind::DateTime:
      return std::get<TDateTime>(v_);
    // Numbers are used as the serial value unchanged, so integer 2 gives TDateTime{2.0}.
    case Kind::Integer:
      return TDateTime{double(std::get<int64_t>(v_))};
    case Kind::Float:
      return TDateTime{std::get<double>(v_)};
    case Kind::Boolean:
      return TDateTime{std::get<bool>(v_) ? -1.0 : 0.0};
    default: {
      std::string s = AsString();
      // Text and bytes are read with the process-wide format settings, in the regional form or in
      // ISO 8601.
      if (auto dt = TryStrToDateTime(s)) return *dt;
      throw EConvertError(Format("'%s' is not a valid date and time", {s}));
    }
  }
}

core::Bytes Variant::AsBytes() const {
  if (GetKind() == Kind::Bytes) return std::get<core::Bytes>(v_);
  std::string s = AsString();
  // Other kinds become the bytes of their text, e.g. integer 42 gives the two bytes '4' and '2'.
  return core::Bytes(s.begin(), s.end());
}

}  // namespace core
