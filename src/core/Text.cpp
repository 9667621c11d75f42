// Text helpers for 8-bit Windows-1252 strings.
#include "core/Text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/Exceptions.h"

namespace core {

std::string Trim(std::string_view s) {
  return TrimRight(TrimLeft(s));
}

std::string TrimLeft(std::string_view s) {
  // Every byte up to 32 is stripped, so tabs, CR, LF and other control bytes go as well as spaces.
  size_t i = 0;
  while (i < s.size() && IsBlankOrControl(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlankOrControl(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

static char AsciiUpper(char c) {
  // Only a..z change. Bytes above 127 are negative as char and fall outside both ranges, so
  // accented letters keep their case.
  return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}
static char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Bytes compare as unsigned after upper-casing. So bytes above 127 sort after all ASCII, and
    // letters sort before "_" ("a" becomes 0x41, "_" is 0x5F).
    auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
    auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && SameText(prefix, s.substr(0, prefix.size()));
}

std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to,
                             bool ignoreCase) {
  // With an empty pattern every position would match without the scan advancing, so the text is
  // returned as it is.
  if (from.empty()) return std::string(s);
  std::string r;
  r.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // The scan runs left to right without overlaps, and inserted text is not scanned again: "aaa"
    // with "aa" replaced by "b" gives "ba".
    bool hit = i + from.size() <= s.size() && (ignoreCase ? SameText(s.substr(i, from.size()), from)
                                                          : s.substr(i, from.size()) == from);
    if (hit) {
      r += to;
      i += from.size();
    } else {
      r += s[i++];
    }
  }
  return r;
}

template <typename T>
static std::optional<T> ParseInteger(std::string_view s) {
  // Only spaces and tabs are skipped in front. Trailing blanks stay and fail the end check below.
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::string_view rest = s.substr(i);
  // from_chars takes a leading "-" but not "+", so a "+" is removed here and "+-5" is refused
  // explicitly.
  bool plus = !rest.empty() && rest[0] == '+';
  if (plus) rest.remove_prefix(1);
  if (rest.empty() || (plus && rest[0] == '-')) return std::nullopt;
  T v{};
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v, 10);
  // Values outside the range of T give result_out_of_range and so nullopt, e.g. "2147483648" for
  // int32_t. Text left after the digits, as in "12a", also fails.
  if (ec != std::errc() || p != rest.data() + rest.size()) return std::nullopt;
  return v;
}

std::optional<int32_t> TryStrToInt(std::string_view s) {
  return ParseInteger<int32_t>(s);
}
std::optional<int64_t> TryStrToInt64(std::string_view s) {
  return ParseInteger<int64_t>(s);
}

static const char* const kInvalidInteger = "'%s' is not a valid integer value";

int32_t StrToInt(std::string_view s) {
  auto v = TryStrToInt(s);
  if (!v) throw EConvertError(Format(kInvalidInteger, {s}));
  return *v;
}

int64_t StrToInt64(std::string_view s) {
  auto v = TryStrToInt64(s);
  if (!v) throw EConvertError(Format(kInvalidInteger, {s}));
  return *v;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  return TryStrToInt(s).value_or(def);
}

std::optional<double> TryStrToFloat(std::string_view s) {
  std::string t = Trim(s);
  if (t.empty()) return std::nullopt;
  std::string_view v = t;
  // from_chars refuses a leading "+", so it is dropped here. A sign alone is then refused by the
  // next check.
  if (v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  // Only plain decimal text: from_chars would also take "inf" and "nan".
  for (char c : v) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
      return std::nullopt;
  }
  double d = 0;
  // The general format accepts both fixed and exponent forms, e.g. "1.5e3" gives 1500. from_chars
  // ignores the locale, so "." stays the decimal separator.
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
  if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
  return d;
}

double StrToFloat(std::string_view s) {
  auto v = TryStrToFloat(s);
  if (!v) throw EConvertError(Format("'%s' is not a valid floating point value", {s}));
  return *v;
}

std::optional<bool> TryStrToBool(std::string_view s) {
  if (SameText(s, "true")) return true;
  if (SameText(s, "false")) return false;
  // Any number counts: "0" and "0.0" are false, "2" and "-1" are true. The words are compared
  // untrimmed, but numbers are trimmed by TryStrToFloat.
  if (auto d = TryStrToFloat(s)) return *d != 0;
  return std::nullopt;
}

bool StrToBool(std::string_view s) {
  auto v = TryStrToBool(s);
  if (!v) throw EConvertError(Format("'%s' is not a valid boolean value", {s}));
  return *v;
}

std::string IntToStr(int64_t v) {
  return std::to_string(v);
}

std::string Format(std::string_view fmt, std::initializer_list<std::string_view> args) {
  std::string r;
  auto it = args.begin();
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size()) {
      char k = fmt[i + 1];
      if (k == '%') {
        r += '%';
        ++i;
        continue;
      }
      // %s and %d behave the same. Once the arguments run out, further placeholders stay in the
      // output as written, and surplus arguments are ignored.
      if ((k == 's' || k == 'd') && it != args.end()) {
        r += *it++;
        ++i;
        continue;
      }
    }
    r += fmt[i];
  }
  return r;
}

// Code points of 0x80..0x9F in Windows-1252; 0 where the byte has no character.
static const char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

static void AppendUtf8(std::string& out, char32_t cp) {
  // Bytes by range: 1 below 0x80, 2 below 0x800, 3 below 0x10000, else 4. For example, 0xE9
  // becomes 0xC3 0xA9.
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::string Cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (char ch : s) {
    auto b = static_cast<unsigned char>(ch);
    char32_t cp = b;
    // Bytes 0x80..0x9F with a table entry take that code point. The rest of them, and every byte
    // 0xA0..0xFF, keep their own value as the code point.
    if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0) cp = kHigh[b - 0x80];
    AppendUtf8(out, cp);
  }
  return out;
}

static char FromCodePoint(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return char(cp);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == cp && cp != 0) return char(0x80 + i);
  }
  // Reached by a C1 code point only when no table character matched. U+0081 gives byte 0x81, but
  // U+0080 gives "?" because the table gives byte 0x80 another character.
  if (cp >= 0x80 && cp <= 0x9F && kHigh[cp - 0x80] == 0) return char(cp);
  return '?';
}

std::string Utf8ToCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A
    // stray continuation byte or 0xF8..0xFF gives 0.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A bad lead byte, or a sequence cut off by the end of the text, yields one "?" and moves on
    // by one byte.
    if (len == 0 || i + len > s.size()) {
      out += '?';
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // After a bad continuation byte only the lead byte is consumed, so the bytes that follow are
    // decoded again on their own.
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out += FromCodePoint(cp);
    i += len;
  }
  return out;
}

}  // namespace core
