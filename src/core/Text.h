// Helpers for 8-bit Windows-1252 text: trimming, ASCII case rules, number conversions, transcoding.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Blanks and control characters are every byte with code 32 or less.
inline bool IsBlankOrControl(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Letter case rules on ASCII letters only; other bytes are left as they are.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
// <0, 0 or >0 like strcmp, ignoring ASCII letter case.
int CompareText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);

// Replaces every occurrence of `from` in `s`, optionally ignoring ASCII letter case.
std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to,
                             bool ignoreCase);

// Decimal integers: optional leading blanks, an optional sign, digits and nothing else.
std::optional<int32_t> TryStrToInt(std::string_view s);
std::optional<int64_t> TryStrToInt64(std::string_view s);
// Raise EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t def);

// Floating point with "." as the decimal separator whatever the locale, optional exponent.
std::optional<double> TryStrToFloat(std::string_view s);
// Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view s);

// "True"/"False" in any letter case, or a number (non-zero is true).
std::optional<bool> TryStrToBool(std::string_view s);
// Raises EConvertError "'%s' is not a valid boolean value".
bool StrToBool(std::string_view s);

std::string IntToStr(int64_t v);

// Replaces each %s or %d of `fmt`, in order, by the next argument ("%%" gives "%").
std::string Format(std::string_view fmt, std::initializer_list<std::string_view> args);

// Windows-1252 <-> UTF-8. Bytes without a character in Windows-1252 (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control of the same number; characters outside Windows-1252 become "?".
std::string Cp1252ToUtf8(std::string_view s);
std::string Utf8ToCp1252(std::string_view s);

}  // namespace core
