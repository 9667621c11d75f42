// Regional date and time formats: reading them from the locale, formatting and parsing.
#include "core/Regional.h"

#include <langinfo.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/Text.h"

namespace core {

namespace {
// The mutex guards the cached settings shared by every caller.
std::mutex g_mutex;
// The cache is filled by the first GetFormatSettings and replaced by SetFormatSettings.
// ResetFormatSettings empties it so the next read takes the environment again.
std::optional<TFormatSettings> g_settings;

TFormatSettings FromEnvironment() {
  // Read LC_TIME without disturbing the process locale.
  const char* name = std::getenv("LC_ALL");
  if (!name || !*name) name = std::getenv("LC_TIME");
  if (!name || !*name) name = std::getenv("LANG");
  locale_t loc = newlocale(LC_TIME_MASK, name ? name : "", static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  // The strings are copied before freelocale, since nl_langinfo_l returns text held by the locale
  // object.
  std::string d = nl_langinfo_l(D_FMT, loc);
  std::string t = nl_langinfo_l(T_FMT, loc);
  freelocale(loc);
  return FormatSettingsFromStrftime(d, t);
}
}  // namespace

// A copy is returned, so callers keep no lock and do not see later changes.
TFormatSettings GetFormatSettings() {
  std::lock_guard lock(g_mutex);
  if (!g_settings) g_settings = FromEnvironment();
  return *g_settings;
}

void SetFormatSettings(const TFormatSettings& fs) {
  std::lock_guard lock(g_mutex);
  g_settings = fs;
}

void ResetFormatSettings() {
  std::lock_guard lock(g_mutex);
  g_settings.reset();
}

TFormatSettings FormatSettingsFromStrftime(std::string_view dateFmt, std::string_view timeFmt) {
  TFormatSettings fs;
  // Every literal date separator ('/', '.', '-') becomes '/' in the pattern, and the last one seen
  // is kept in sep; ':' is handled the same way for times. FormatDateTime puts sep back, so
  // "%d.%m.%Y" gives "dd/mm/yyyy" with DateSeparator '.'.
  auto convert = [](std::string_view f, bool date, char& sep) {
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
      char c = f[i];
      // A '%' at the very end of the format is copied as a literal character.
      if (c != '%' || i + 1 >= f.size()) {
        if (date && (c == '/' || c == '.' || c == '-')) {
          sep = c;
          out += '/';
        } else if (!date && c == ':') {
          sep = c;
          out += ':';
        } else {
          out += c;
        }
        continue;
      }
      char k = f[++i];
      // E and O modifiers and the -, _ and 0 flags are skipped, so "%-d" reads as "%d". If the
      // string ends right after one of them, conversion stops.
      if (k == 'E' || k == 'O' || k == '-' || k == '_' || k == '0') {
        if (i + 1 >= f.size()) break;
        k = f[++i];
      }
      switch (k) {
        case 'Y':
          out += "yyyy";
          break;
        case 'y':
          out += "yy";
          break;
        case 'm':
          out += "mm";
          break;
        case 'd':
          out += "dd";
          break;
        case 'e':
          out += "d";
          break;
        case 'H':
          out += "hh";
          break;
        case 'I':
          out += "hh";
          break;
        case 'M':
          out += "nn";
          break;
        case 'S':
          out += "ss";
          break;
        case 'p':
          out += "AM/PM";
          break;
        case 'D':
          out += "mm/dd/yy";
          sep = '/';
          break;
        case 'F':
          out += "yyyy/mm/dd";
          // The pattern keeps '/' as the placeholder, and '-' goes into the separator.
          sep = '-';
          break;
        case 'T':
          out += "hh:nn:ss";
          break;
        case 'R':
          out += "hh:nn";
          break;
        case 'r':
          out += "hh:nn:ss AM/PM";
          break;
        // Unknown conversions produce nothing.
        default:
          break;
      }
    }
    return out;
  };
  fs.ShortDateFormat = convert(dateFmt, true, fs.DateSeparator);
  fs.LongTimeFormat = convert(timeFmt, false, fs.TimeSeparator);
  // These defaults apply when a locale format yields an empty pattern.
  if (fs.ShortDateFormat.empty()) fs.ShortDateFormat = "yyyy/mm/dd";
  if (fs.LongTimeFormat.empty()) fs.LongTimeFormat = "hh:nn:ss";
  return fs;
}

static std::string Pad(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

std::string FormatDateTime(std::string_view p, TDateTime dt, const TFormatSettings& fs) {
  DateParts d = DecodeDate(dt);
  TimeParts t = DecodeTime(dt);
  // The AM/PM check covers the whole pattern, so "hh" shows 1 to 12 wherever it appears in it.
  bool ampm =
      p.find("AM/PM") != std::string_view::npos || p.find("am/pm") != std::string_view::npos;
  std::string out;
  size_t i = 0;
  // The run counts following characters equal to c with ASCII case ignored: "YYyy" is a run of 4.
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < p.size() && (p[i + n] | 0x20) == c) ++n;
    return n;
  };
  bool lastWasHour = false;
  while (i < p.size()) {
    char c = p[i];
    char lc = char(c | 0x20);
    // Quoted text is copied without its quotes. An unclosed quote takes the rest of the pattern.
    if (c == '\'' || c == '"') {
      size_t j = p.find(c, i + 1);
      if (j == std::string_view::npos) j = p.size();
      out.append(p.substr(i + 1, j - i - 1));
      i = j + 1;
      continue;
    }
    if (StartsText("AM/PM", p.substr(i))) {
      out += t.Hour < 12 ? "AM" : "PM";
      i += 5;
      continue;
    }
    // '/' and ':' in the pattern become the regional separators.
    if (c == '/') {
      out += fs.DateSeparator;
      ++i;
      continue;
    }
    if (c == ':') {
      out += fs.TimeSeparator;
      ++i;
      continue;
    }
    // A letter consumes its whole run. A non-letter has n 0, falls to the default and copies one
    // character.
    size_t n = (lc >= 'a' && lc <= 'z') ? run(lc) : 0;
    switch (n ? lc : 0) {
      case 'y':
        // "y" or "yy" gives two digits and "yyy" or more gives four: year 2024 shows as "24" or
        // "2024".
        out += n <= 2 ? Pad(d.Year % 100, 2) : Pad(d.Year, 4);
        break;
      // Example: "hh:mm" shows minutes, while "dd/mm" shows the month.
      case 'm':
        // "m" right after an hour means minutes, as in the common patterns.
        if (lastWasHour)
          out += n >= 2 ? Pad(t.Min, 2) : std::to_string(t.Min);
        else
          out += n >= 2 ? Pad(d.Month, 2) : std::to_string(d.Month);
        break;
      case 'd':
        out += n >= 2 ? Pad(d.Day, 2) : std::to_string(d.Day);
        break;
      case 'h': {
        int h = t.Hour;
        if (ampm) h = h % 12 == 0 ? 12 : h % 12;
        out += n >= 2 ? Pad(h, 2) : std::to_string(h);
        break;
      }
      case 'n':
        out += n >= 2 ? Pad(t.Min, 2) : std::to_string(t.Min);
        break;
      case 's':
        out += n >= 2 ? Pad(t.Sec, 2) : std::to_string(t.Sec);
        break;
      case 'z':
        // "z" or "zz" gives milliseconds unpadded, and "zzz" pads them to three digits.
        out += n >= 3 ? Pad(t.MSec, 3) : std::to_string(t.MSec);
        break;
      // A letter with no meaning is copied once, and n is reset to 1 so the rest of its run is
      // handled one character at a time.
      default:
        out += c;
        n = 1;
        break;
    }
    // Spaces and colons keep the hour flag, and separators and quotes skip this step. Any other
    // letter or character clears it.
    if (lc == 'h')
      lastWasHour = true;
    else if (lc != ' ' && lc != ':' && n)
      lastWasHour = false;
    i += n;
  }
  return out;
}

std::string FormatDateTime(std::string_view pattern, TDateTime dt) {
  return FormatDateTime(pattern, dt, GetFormatSettings());
}

namespace {

// Reads a run of digits; returns false when there is none.
bool ReadNumber(std::string_view s, size_t& i, int& value, int& digits) {
  value = 0;
  digits = 0;
  // At most nine digits are read, so the value fits in an int. A tenth digit is left for the
  // caller, where it fails as an unexpected character.
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 9) {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++digits;
  }
  return digits > 0;
}

void SkipBlanks(std::string_view s, size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

// Order of the date parts in a pattern: "ymd", "dmy" or "mdy".
std::string DateOrder(std::string_view pattern) {
  std::string order;
  for (char c : pattern) {
    char lc = char(c | 0x20);
    if ((lc == 'y' || lc == 'm' || lc == 'd') && order.find(lc) == std::string::npos) order += lc;
  }
  // Month-day-year is the fallback when the pattern does not name all three parts.
  return order.size() == 3 ? order : "mdy";
}

std::optional<TDateTime> ParseTime(std::string_view s, size_t& i, char sep) {
  int h = 0, n = 0, sec = 0, ms = 0, digits = 0;
  if (!ReadNumber(s, i, h, digits)) return std::nullopt;
  // Either the regional separator or ':' may follow the hour. Hours and minutes are required and
  // seconds are optional.
  if (i >= s.size() || (s[i] != sep && s[i] != ':')) return std::nullopt;
  ++i;
  if (!ReadNumber(s, i, n, digits)) return std::nullopt;
  if (i < s.size() && (s[i] == sep || s[i] == ':')) {
    ++i;
    if (!ReadNumber(s, i, sec, digits)) return std::nullopt;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      ++i;
      int frac = 0;
      if (!ReadNumber(s, i, frac, digits)) return std::nullopt;
      // The fraction is scaled to milliseconds: ".5" gives 500 and ".1234" gives 123.
      while (digits > 3) {
        frac /= 10;
        --digits;
      }
      while (digits < 3) {
        frac *= 10;
        ++digits;
      }
      ms = frac;
    }
  }
  SkipBlanks(s, i);
  // A 12-hour suffix gives 12 AM → 0, 12 PM → 12 and 3 PM → 15. An hour outside 1 to 12 with a
  // suffix fails.
  if (i + 2 <= s.size() && (SameText(s.substr(i, 2), "AM") || SameText(s.substr(i, 2), "PM"))) {
    if (h < 1 || h > 12) return std::nullopt;
    bool pm = SameText(s.substr(i, 2), "PM");
    h = h % 12 + (pm ? 12 : 0);
    i += 2;
  }
  // Out-of-range parts such as 24:00 or 10:60 are rejected here.
  return TryEncodeTime(h, n, sec, ms);
}

std::optional<TDateTime> ParseDate(std::string_view s, size_t& i, const TFormatSettings& fs) {
  int v[3], digits[3];
  size_t start = i;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      // Either the regional separator or '-' may stand between date parts.
      if (i >= s.size() || (s[i] != fs.DateSeparator && s[i] != '-')) return std::nullopt;
      ++i;
    }
    if (!ReadNumber(s, i, v[k], digits[k])) return std::nullopt;
  }
  // ISO 8601 (four-digit year first) whatever the regional order.
  std::string order = DateOrder(fs.ShortDateFormat);
  // Example: "2024-03-05" reads year-month-day even when the regional order is day-month-year. The
  // index is in range because four digits and a separator were already read.
  if (digits[0] == 4 && s[start + 4] == '-') order = "ymd";
  int y = 0, m = 0, d = 0;
  int ydigits = 4;
  for (int k = 0; k < 3; ++k) {
    if (order[k] == 'y') {
      y = v[k];
      ydigits = digits[k];
    } else if (order[k] == 'm') {
      m = v[k];
    } else {
      d = v[k];
    }
  }
  // Years of one or two digits pivot at 50: 49 → 2049 and 50 → 1950.
  if (ydigits <= 2) y += y < 50 ? 2000 : 1900;
  return TryEncodeDate(y, m, d);
}

}  // namespace

// The text is tried first as a date with an optional time, and failing that as a time alone.
// Surrounding blanks are allowed, but nothing else may remain.
std::optional<TDateTime> TryStrToDateTime(std::string_view s, const TFormatSettings& fs) {
  size_t i = 0;
  SkipBlanks(s, i);
  auto date = ParseDate(s, i, fs);
  if (!date) {
    // A time alone is a time on day 0.
    i = 0;
    SkipBlanks(s, i);
    auto t = ParseTime(s, i, fs.TimeSeparator);
    SkipBlanks(s, i);
    if (!t || i != s.size()) return std::nullopt;
    return t;
  }
  // The ISO 'T' between date and time is accepted.
  if (i < s.size() && s[i] == 'T') ++i;
  SkipBlanks(s, i);
  // A date with no time is midnight of that day.
  if (i == s.size()) return date;
  auto t = ParseTime(s, i, fs.TimeSeparator);
  SkipBlanks(s, i);
  if (!t || i != s.size()) return std::nullopt;
  return TDateTime{date->Value + t->Value};
}

std::optional<TDateTime> TryStrToDateTime(std::string_view s) {
  return TryStrToDateTime(s, GetFormatSettings());
}

std::optional<TDateTime> TryStrToTime(std::string_view s, const TFormatSettings& fs) {
  // This uses the same parser, so a date, or a date with a time, is also accepted here.
  return TryStrToDateTime(s, fs);
}

}  // namespace core
