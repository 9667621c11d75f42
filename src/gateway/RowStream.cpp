// Splitting a row text into values and decoding the values into a record.
#include "gateway/RowStream.h"

#include <cstdint>
#include <cstring>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Regional.h"
#include "core/Text.h"

namespace gateway {

namespace {

// Blanks and control characters between values (bytes 1 to 32).
bool IsSeparatorSpace(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Byte 0 and bytes above 32, including the null mark, count as value content.
  return u >= 1 && u <= 32;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string_view TrimTrailing(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

void StoreBytes(TRecordStore& store, int fieldNo, std::string_view bytes) {
  store.StoreFieldValue(fieldNo, bytes.data(), static_cast<int>(bytes.size()));
}

template <typename T>
void StorePlain(TRecordStore& store, int fieldNo, T value) {
  // Copies the value's own bytes, sizeof T of them: 2 for int16_t, 8 for int64_t.
  store.StoreFieldValue(fieldNo, &value, sizeof value);
}

// Date and time slots: 8 bytes, the first 4 hold the day number or the milliseconds.
void StoreHalf(TRecordStore& store, int fieldNo, int32_t value) {
  // The upper four bytes stay zero.
  unsigned char slot[8] = {};
  std::memcpy(slot, &value, sizeof value);
  store.StoreFieldValue(fieldNo, slot, sizeof slot);
}

void DecodeValue(const std::string& v, const TRecordField& field, bool trimAllStrings,
                 TRecordStore& store) {
  const int n = field.FieldNo;
  switch (field.DataType) {
    case core::ftString:
      StoreBytes(store, n, trimAllStrings ? TrimTrailing(v) : std::string_view(v));
      break;
    case core::ftSmallint:
      // Non-numeric text stores 0 rather than leaving the field untouched.
      StorePlain(store, n, static_cast<int16_t>(core::TryStrToInt(v).value_or(0)));
      break;
    case core::ftInteger:
      StorePlain(store, n, core::TryStrToInt(v).value_or(0));
      break;
    case core::ftLargeint:
      StorePlain(store, n, core::TryStrToInt64(v).value_or(0));
      break;
    case core::ftBoolean:
      // Booleans take a 16-bit slot holding 1 or 0.
      StorePlain(store, n, static_cast<int16_t>(core::StrToBool(v) ? 1 : 0));
      break;
    case core::ftFloat:
    case core::ftCurrency:
      StorePlain(store, n, core::StrToFloat(v));
      break;
    case core::ftDate:
      // Text that does not parse stores nothing, so the field keeps whatever state the record
      // already had.
      if (auto dt = core::TryStrToDateTime(v))
        StoreHalf(store, n, core::DateTimeToTimeStamp(*dt).Date);
      break;
    case core::ftTime:
      if (auto dt = core::TryStrToDateTime(v))
        StoreHalf(store, n, core::DateTimeToTimeStamp(*dt).Time);
      break;
    case core::ftDateTime:
      if (auto dt = core::TryStrToDateTime(v))
        StorePlain(store, n, core::TimeStampToMSecs(core::DateTimeToTimeStamp(*dt)));
      break;
    case core::ftBytes:
      // Trailing blanks are dropped here whether or not TrimAllStrings is set.
      StoreBytes(store, n, TrimTrailing(v));
      break;
    case core::ftBlob:
      store.StoreBlobValue(n, HexToBytes(v));
      break;
    case core::ftMemo: {
      core::Bytes raw = HexToBytes(v), text;
      text.reserve(raw.size());
      for (uint8_t b : raw) {
        // Each 0x1A byte becomes CR LF: hex "411A42" decodes to A, 0x1A, B and is stored as
        // "A\r\nB".
        if (b == 0x1A) {
          text.push_back('\r');
          text.push_back('\n');
        } else {
          text.push_back(b);
        }
      }
      store.StoreBlobValue(n, text);
      break;
    }
    default:
      // The gateway names no other type; such a field keeps its initial state.
      break;
  }
}

}  // namespace

void SplitRow(std::string_view row, std::vector<std::string>& values) {
  size_t count = 0;
  // Hands out the next slot, reusing a string left from an earlier row before growing the vector.
  auto next = [&]() -> std::string& {
    if (count == values.size()) values.emplace_back();
    return values[count++];
  };
  size_t i = 0;
  const size_t end = row.size();
  while (i < end && IsSeparatorSpace(row[i])) ++i;
  while (i < end) {
    std::string& value = next();
    if (row[i] == '"') {
      // Up to the matching closing quote; a doubled quote stands for one. An unclosed quote
      // takes the rest of the row.
      value.clear();
      ++i;
      while (i < end) {
        const char* q = static_cast<const char*>(std::memchr(row.data() + i, '"', end - i));
        size_t stop = q ? static_cast<size_t>(q - row.data()) : end;
        value.append(row, i, stop - i);
        i = stop;
        if (i == end) break;
        // A doubled quote inside quotes yields one quote: "a""b" gives a"b.
        if (i + 1 < end && row[i + 1] == '"') {
          value += '"';
          i += 2;
        } else {
          ++i;
          break;
        }
      }
    } else {
      size_t start = i;
      while (i < end && row[i] != ',' && !IsSeparatorSpace(row[i])) ++i;
      value.assign(row, start, i - start);
    }
    while (i < end && IsSeparatorSpace(row[i])) ++i;
    if (i < end && row[i] == ',') {
      // A trailing comma adds an empty last value, since the loop ends before reaching it; "a,,b"
      // yields an empty middle value through the unquoted branch.
      if (i + 1 == end) next().clear();
      ++i;
      while (i < end && IsSeparatorSpace(row[i])) ++i;
    }
  }
  // Drops strings left over from a longer previous row; an empty or all-blank row yields no
  // values.
  values.resize(count);
}

core::Bytes HexToBytes(std::string_view text) {
  core::Bytes bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    // "41zz42" yields one byte; the pair after the bad one is never read.
    if (hi < 0 || lo < 0) break;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return bytes;
}

void DecodeRow(const std::vector<std::string>& values, const TRecordLayout& layout,
               TRecordStore& store) {
  for (const TRecordField& field : layout.Fields) {
    if (field.Kind != TFieldKind::fkData) continue;
    if (field.FieldNo < 1) continue;
    // The loop stops here, so every field listed after one whose number exceeds the value count is
    // left unfilled, even one with a smaller number.
    if (static_cast<size_t>(field.FieldNo) > values.size()) break;
    const std::string& v = values[field.FieldNo - 1];
    // Only a value that is exactly the single null byte counts as null; a longer value containing
    // it is content.
    if (v.size() == 1 && v[0] == kNullMark)
      store.StoreNullValue(field.FieldNo);
    else
      DecodeValue(v, field, layout.TrimAllStrings, store);
  }
}

}  // namespace gateway
