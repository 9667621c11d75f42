// Parameter literals and marker substitution for statements sent as text.
#include "db/csStatementText.h"

#include <cmath>
#include <cstdio>

#include "core/Exceptions.h"
#include "core/Regional.h"
#include "core/Text.h"
#include "db/csConst.h"
#include "db/csDB.h"

namespace db {

namespace {

using core::TFieldType;

std::string Quoted(std::string_view text) {
  std::string r = "'";
  for (char c : text) {
    if (c == '\'') r += '\'';
    r += c;
  }
  r += '\'';
  return r;
}

std::string CutAtNul(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

std::string Hex(const core::Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string r = "0x";
  r.reserve(2 + bytes.size() * 2);
  for (uint8_t b : bytes) {
    r += digits[b >> 4];
    r += digits[b & 15];
  }
  return r;
}

std::string DatePart(core::TDateTime dt) {
  core::DateParts d = core::DecodeDate(dt);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d", d.Year, d.Month, d.Day);
  return buf;
}

std::string TimePart(core::TDateTime dt) {
  core::TimeParts t = core::DecodeTime(dt);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", t.Hour, t.Min, t.Sec);
  return buf;
}

bool IsIntegerType(TFieldType t) {
  return t == core::ftSmallint || t == core::ftInteger || t == core::ftWord ||
         t == core::ftAutoInc || t == core::ftLargeint;
}

bool IsBinaryType(TFieldType t) {
  return t == core::ftBytes || t == core::ftVarBytes || t == core::ftGraphic ||
         t == core::ftTypedBinary || t == core::ftParadoxOle || t == core::ftDBaseOle ||
         t == core::ftOraBlob;
}

// Decimal numbers in text form go in as they are, once they have proved to be plain numbers.
std::string DecimalLiteral(const core::Variant& v) {
  switch (v.GetKind()) {
    case core::Variant::Kind::Integer:
      return core::IntToStr(v.AsLargeInt());
    case core::Variant::Kind::Float:
      return FormatSQLFloat(v.AsFloat());
    default: {
      std::string text = core::Trim(v.AsString());
      core::StrToFloat(text);  // raises the conversion error for anything but a number
      return text;
    }
  }
}

// Values of the remaining types: numbers as numbers, everything else as a quoted string, so that
// a value can never become part of the statement itself.
std::string OtherLiteral(const core::Variant& v) {
  switch (v.GetKind()) {
    case core::Variant::Kind::Integer:
      return core::IntToStr(v.AsLargeInt());
    case core::Variant::Kind::Float:
      return FormatSQLFloat(v.AsFloat());
    default:
      return Quoted(v.AsString());
  }
}

}  // namespace

std::string FormatSQLFloat(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // %G picks fixed or scientific notation at the same bounds; only the exponent's form differs.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s = buf;
  size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  bool negative = s[e + 1] == '-';
  std::string digits = s.substr(e + 2);  // printf writes at least two
  while (digits.size() < 3) digits.insert(0, "0");
  return mantissa + "E" + (negative ? "-" : "") + digits;
}

std::string ParamLiteral(const TParam& param) {
  if (param.IsNull()) return "null";
  TFieldType type = param.DataType();
  switch (type) {
    case core::ftString:
      return Quoted(param.AsString());
    case core::ftBoolean:
      return param.AsBoolean() ? "1" : "0";
    case core::ftFloat:
    case core::ftCurrency:
      return FormatSQLFloat(param.AsFloat());
    case core::ftDate:
      return Quoted(DatePart(param.AsDateTime()));
    case core::ftTime: {
      core::TFormatSettings fs = core::GetFormatSettings();
      return Quoted(core::FormatDateTime(fs.LongTimeFormat, param.AsDateTime(), fs));
    }
    case core::ftDateTime: {
      core::TDateTime dt = param.AsDateTime();
      return Quoted(DatePart(dt) + " " + TimePart(dt));
    }
    case core::ftBlob:
      return Hex(param.AsBytes());
    case core::ftMemo:
    case core::ftFmtMemo:
      return Quoted(core::StringReplaceAll(CutAtNul(param.AsString()), "\r\n", "\x1A", false));
    case core::ftBCD:
    case core::ftFMTBcd:
      return DecimalLiteral(param.Value());
    default:
      if (IsIntegerType(type)) return core::IntToStr(param.AsLargeInt());
      if (IsBinaryType(type)) return Hex(param.AsBytes());
      return OtherLiteral(param.Value());
  }
}

std::string BuildStatementText(const std::string& SQL, const TParams* Params) {
  if (!Params || Params->Empty()) return SQL;
  const std::string work = SQL + " ";
  std::string result;
  result.reserve(work.size() + 16 * Params->Count());
  int index = 0;
  char quote = 0;  // the quote character of the literal or identifier being read, or 0
  size_t pos = 0;
  for (size_t i = 0; i < work.size(); ++i) {
    char c = work[i];
    if (c == '?') {
      if (i + 1 < work.size() && work[i + 1] == '?') {
        // A doubled question mark stands for one and takes no parameter.
        result.append(work, pos, i + 1 - pos);
        pos = ++i + 1;
      } else if (!quote) {
        result.append(work, pos, i - pos);
        result += ParamLiteral((*Params)[index++]);
        pos = i + 1;
      }
    } else if (quote ? c == quote : (c == '\'' || c == '"' || c == '`')) {
      quote = quote ? 0 : c;
    }
  }
  result += CutAtNul(std::string_view(work).substr(pos));
  return result;
}

std::string TcsCustomSQLDriver::BuildStatementText(const std::string& SQL, const TParams* Params) {
  return db::BuildStatementText(SQL, Params);
}

}  // namespace db
