// Row texts: splitting into values, hex values, and decoding into a record through the store.
#include <gtest/gtest.h>

#include <cstring>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Regional.h"
#include "gateway/ODBCClient.h"
#include "gateway/RowStream.h"
#include "support/ScriptedPeer.h"

using gateway::DecodeRow;
using gateway::SplitRow;
using gateway::TFieldKind;
using gateway::TRecordField;
using gateway::TRecordLayout;

namespace {

// Returns SplitRow's output for one row text.
std::vector<std::string> Split(std::string_view row) {
  std::vector<std::string> v;
  SplitRow(row, v);
  return v;
}

// Records what the decoder stores, as "V<n>:<bytes>", "B<n>:<bytes>" or "N<n>".
class RecordingStore : public gateway::TRecordStore {
 public:
  // Store calls in the order the decoder made them. Tests compare the whole sequence, so both an
  // extra call and a missing call are caught.
  std::vector<std::string> calls;
  // Copies exactly `length` bytes, so binary numbers and embedded NULs survive into the log.
  void StoreFieldValue(int fieldNo, const void* data, int length) override {
    calls.push_back("V" + std::to_string(fieldNo) + ":" +
                    std::string(static_cast<const char*>(data), length));
  }
  void StoreBlobValue(int fieldNo, const core::Bytes& value) override {
    calls.push_back("B" + std::to_string(fieldNo) + ":" + std::string(value.begin(), value.end()));
  }
  void StoreNullValue(int fieldNo) override { calls.push_back("N" + std::to_string(fieldNo)); }
};

// The in-memory bytes of v in host byte order, so expected numbers are compared byte for byte with
// what the decoder stores.
template <typename T>
std::string Raw(T v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// Four bytes of v followed by four zero bytes. This eight-byte form is what date and time fields
// are expected to store.
std::string HalfSlot(int32_t v) {
  return Raw(v) + std::string(4, '\0');
}

// What decoding one value of the given type stores.
std::vector<std::string> DecodeOne(core::TFieldType type, const std::string& text,
                                   bool trim = false) {
  RecordingStore store;
  // One data field numbered 1 with size 10. The trim flag goes into the layout.
  TRecordLayout layout{{TRecordField{1, type, 10, TFieldKind::fkData}}, trim};
  DecodeRow({text}, layout, store);
  return store.calls;
}

// Injects regional formats for one test and restores the environment's afterwards.
struct RegionalFormats {
  // Sets the process-wide formats for the lifetime of this object. The destructor resets them at
  // scope end, so later tests see the environment's formats again.
  explicit RegionalFormats(const core::TFormatSettings& fs) { core::SetFormatSettings(fs); }
  ~RegionalFormats() { core::ResetFormatSettings(); }
};

}  // namespace

// Commas separate values. Unquoted values are trimmed, and inner spaces or tabs split them ("a
// b\tc" gives three). An empty or blank-only row gives no values, and a trailing comma adds an
// empty one. Inside quotes a doubled quote is one quote. Text after a closing quote starts a new
// value. An unclosed quote runs to the end. Bytes above 0x7F are kept.
TEST(RowStream, SplittingRowTexts) {
  struct Case {
    std::string row;
    std::vector<std::string> values;
  } cases[] = {
      {"12,\"ab,c\",,\xFF", {"12", "ab,c", "", "\xFF"}},
      {"", {}},
      {"  \t ", {}},
      {"a,", {"a", ""}},
      {"a, ,", {"a", "", ""}},
      {" a , b ", {"a", "b"}},
      {"a b\tc", {"a", "b", "c"}},
      {"\"say \"\"hi\"\"\",\"\"", {"say \"hi\"", ""}},
      {"\"\"\"\"", {"\""}},
      {"\"ab\"cd,e", {"ab", "cd", "e"}},
      {"\xE5\xE4\xF6,\xFF\xFF", {"\xE5\xE4\xF6", "\xFF\xFF"}},
      {"\"open quote, to the end", {"open quote, to the end"}},
      {"\"", {""}},
      {",", {"", ""}},
  };
  for (const Case& k : cases) EXPECT_EQ(Split(k.row), k.values) << k.row;
}

TEST(RowStream, SplittingReusesTheValueList) {
  std::vector<std::string> v;
  // The second call must replace the three values, not append to them.
  SplitRow("a,b,c", v);
  SplitRow("x", v);
  EXPECT_EQ(v, (std::vector<std::string>{"x"}));
  SplitRow("\"1\",2", v);
  EXPECT_EQ(v, (std::vector<std::string>{"1", "2"}));
}

// Pairs are decoded left to right in either case. A lone trailing digit is dropped ("414" gives
// "A"), and decoding stops at the first bad pair ("4142zz41" gives "AB", "0G" gives nothing).
TEST(RowStream, HexToBytes) {
  struct Case {
    std::string hex;
    std::string bytes;
  } cases[] = {
      {"", ""},  {"41", "A"}, {"414", "A"}, {"0G", ""}, {"4142zz41", "AB"}, {"ff00", {"\xFF\0", 2}},
      {"4", ""},
  };
  for (const Case& k : cases) {
    core::Bytes b = gateway::HexToBytes(k.hex);
    EXPECT_EQ(std::string(b.begin(), b.end()), k.bytes) << k.hex;
  }
}

TEST(RowStream, DecodingByFieldType) {
  // Expected date-time value: milliseconds of the timestamp for 2017-11-13 08:05:09.
  const double ms = core::TimeStampToMSecs(core::DateTimeToTimeStamp(
      core::TDateTime{core::EncodeDate(2017, 11, 13).Value + core::EncodeTime(8, 5, 9, 0).Value}));
  // Expected date value: the day number of the timestamp's date part.
  const int32_t day = core::DateTimeToTimeStamp(core::EncodeDate(2017, 11, 13)).Date;
  // Milliseconds since midnight: 29109 seconds × 1000 = 29109000.
  const int32_t time = (8 * 3600 + 5 * 60 + 9) * 1000;
  struct Case {
    core::TFieldType type;
    std::string text;
    std::vector<std::string> stored;
    // When set, the layout asks for trailing blanks and tabs to be cut from string values, as in
    // "ab \t " giving "ab".
    bool trim = false;
  } cases[] = {
      {core::ftString, "ab  ", {"V1:ab  "}},
      {core::ftString, "ab \t ", {"V1:ab"}, true},
      {core::ftString, "", {"V1:"}},
      {core::ftSmallint, "70000", {"V1:" + Raw<int16_t>(4464)}},
      {core::ftSmallint, "-2", {"V1:" + Raw<int16_t>(-2)}},
      {core::ftInteger, "x", {"V1:" + Raw<int32_t>(0)}},
      {core::ftInteger, "-2147483648", {"V1:" + Raw<int32_t>(INT32_MIN)}},
      {core::ftLargeint, "9000000000", {"V1:" + Raw<int64_t>(9000000000LL)}},
      {core::ftLargeint, "1.5", {"V1:" + Raw<int64_t>(0)}},
      {core::ftBoolean, "1", {"V1:" + Raw<int16_t>(1)}},
      {core::ftBoolean, "0", {"V1:" + Raw<int16_t>(0)}},
      {core::ftBoolean, "TRUE", {"V1:" + Raw<int16_t>(1)}},
      {core::ftBoolean, "false", {"V1:" + Raw<int16_t>(0)}},
      {core::ftFloat, "1.5e3", {"V1:" + Raw<double>(1500)}},
      {core::ftCurrency, "-0.25", {"V1:" + Raw<double>(-0.25)}},
      {core::ftDate, "2017-11-13", {"V1:" + HalfSlot(day)}},
      {core::ftDate, "2017-11-13 08:05:09", {"V1:" + HalfSlot(day)}},
      {core::ftTime, "08:05:09", {"V1:" + HalfSlot(time)}},
      {core::ftTime, "2017-11-13 08:05:09", {"V1:" + HalfSlot(time)}},
      {core::ftDateTime, "2017-11-13 08:05:09", {"V1:" + Raw<double>(ms)}},
      {core::ftDateTime, "2017-11-13T08:05:09", {"V1:" + Raw<double>(ms)}},
      {core::ftDate, "not a date", {}},
      {core::ftTime, "25:99", {}},
      {core::ftDateTime, "", {}},
      {core::ftBytes, std::string("ab\0\x01 ", 5), {"V1:ab"}},
      {core::ftBlob, "4142", {"B1:AB"}},
      {core::ftBlob, "0G", {"B1:"}},
      {core::ftBlob, "414", {"B1:A"}},
      {core::ftMemo, "411A42", {"B1:A\r\nB"}},
      {core::ftWord, "5", {}},
  };
  // Default format settings for the whole table, so the cases do not depend on the environment's
  // regional forms.
  RegionalFormats iso(core::TFormatSettings{});
  for (const Case& k : cases) {
    // Notes on the cases: 70000 as Smallint wraps to 4464 (70000 − 65536). Text that does not
    // parse as an integer, like "x" or "1.5", stores 0. Date and time fields take their part of a
    // full date-time text. Unparsable dates and times, and the ftWord type, store nothing at all.
    // Bytes stop at the first NUL. Memo hex 1A becomes CRLF.
    SCOPED_TRACE(std::string(core::FieldTypeName(k.type)) + " " + k.text);
    EXPECT_EQ(DecodeOne(k.type, k.text, k.trim), k.stored);
  }
}

// A value that is exactly one 0xFF byte is stored as null for each listed type.
TEST(RowStream, NullMarkIsNullForEveryTypeOnlyAlone) {
  for (core::TFieldType t :
       {core::ftString, core::ftSmallint, core::ftInteger, core::ftLargeint, core::ftBoolean,
        core::ftFloat, core::ftCurrency, core::ftDate, core::ftTime, core::ftDateTime,
        core::ftBytes, core::ftBlob, core::ftMemo}) {
    EXPECT_EQ(DecodeOne(t, "\xFF"), (std::vector<std::string>{"N1"})) << core::FieldTypeName(t);
  }
  // Two 0xFF bytes are not the null mark and are stored as an ordinary string.
  EXPECT_EQ(DecodeOne(core::ftString, "\xFF\xFF"), (std::vector<std::string>{"V1:\xFF\xFF"}));
}

// Unlike the integer types, which store 0 for bad text, Boolean and Float/Currency raise
// EConvertError. A comma decimal separator and empty text are both rejected.
TEST(RowStream, ConversionErrorsOfBooleanAndFloat) {
  struct Case {
    core::TFieldType type;
    std::string text, message;
  } cases[] = {
      {core::ftBoolean, "yes", "'yes' is not a valid boolean value"},
      {core::ftFloat, "1,5", "'1,5' is not a valid floating point value"},
      {core::ftCurrency, "", "'' is not a valid floating point value"},
  };
  for (const Case& k : cases) {
    try {
      DecodeOne(k.type, k.text);
      ADD_FAILURE() << "no error for " << k.text;
    } catch (const core::EConvertError& e) {
      EXPECT_EQ(e.Message(), k.message);
    }
  }
}

TEST(RowStream, RegionalDateForm) {
  // A day.month.year regional form. Both that form and the ISO form must decode to the same day.
  RegionalFormats swedish{core::FormatSettingsFromStrftime("%d.%m.%Y", "%H:%M:%S")};
  const int32_t day = core::DateTimeToTimeStamp(core::EncodeDate(2008, 9, 16)).Date;
  EXPECT_EQ(DecodeOne(core::ftDate, "16.09.2008"),
            (std::vector<std::string>{"V1:" + HalfSlot(day)}));
  EXPECT_EQ(DecodeOne(core::ftDate, "2008-09-16"),
            (std::vector<std::string>{"V1:" + HalfSlot(day)}));
}

TEST(RowStream, FieldsFilledInFieldOrderSkippingCalculatedOnes) {
  // Row values go to data fields in layout order, each stored under its own field number.
  // Calculated and lookup fields take no value.
  TRecordLayout layout{{
      TRecordField{2, core::ftInteger, 4, TFieldKind::fkData},
      TRecordField{0, core::ftString, 10, TFieldKind::fkCalculated},
      TRecordField{1, core::ftString, 10, TFieldKind::fkData},
      TRecordField{0, core::ftString, 10, TFieldKind::fkLookup},
      TRecordField{3, core::ftString, 10, TFieldKind::fkData},
      TRecordField{4, core::ftString, 10, TFieldKind::fkData},
  }};
  RecordingStore store;
  // "a" lands on field 2 as an integer; after the two skipped fields "7" goes to field 1 and the
  // null mark to field 3.
  DecodeRow({"a", "7", "\xFF"}, layout, store);
  // The fourth data field has no value in the row and is left as it was.
  EXPECT_EQ(store.calls, (std::vector<std::string>{"V2:" + Raw<int32_t>(7), "V1:a", "N3"}));
}

TEST(RowStream, FetchRowWalksTheCursorAndRetriesARowThatFailed) {
  using testsupport::RowBlock;
  const std::string doc =
      "<?xml?><fielddefs><field><name>B</name><datatype>boolean</datatype></field></fielddefs>";
  // The last row has no NUL after it and is still a row.
  testsupport::ScriptedPeer peer(
      {"S: 200 BROVAKTARE 1.7\r\n", "C: sql s", "S: 200 ok\r\n", "S: " + doc + "\r\n", "C: get 1",
       "S: 200 ok\r\n" + RowBlock({"yes"}), "C: get 200",
       "S: 200 ok\r\n" + testsupport::BlockBytes(std::string("1\0 0", 4)), "C: get 200",
       "S: 522 end\r\n"});
  auto c = gateway::TODBCClient::Create("127.0.0.1", 5000, peer.Port());
  c->Query("s");
  TRecordLayout layout{{TRecordField{1, core::ftBoolean, 2, TFieldKind::fkData}}};
  RecordingStore store;
  // "yes" is no Boolean, so decoding throws.
  EXPECT_THROW(c->FetchRow(layout, store), core::EConvertError);
  // A failed row stays current, so a second fetch decodes the same values again.
  EXPECT_THROW(c->FetchRow(layout, store), core::EConvertError);  // the same row again
  EXPECT_EQ(c->Values(), (std::vector<std::string>{"yes"}));
  // Moves past the failed row, so the next fetch continues from the following one.
  c->Next();
  EXPECT_TRUE(c->FetchRow(layout, store));
  EXPECT_TRUE(c->FetchRow(layout, store));
  // After the last row, the next fetch asks for more and gets the 522 end reply.
  EXPECT_FALSE(c->FetchRow(layout, store));
  EXPECT_EQ(store.calls,
            (std::vector<std::string>{"V1:" + Raw<int16_t>(1), "V1:" + Raw<int16_t>(0)}));
  // Once the end is reached, further fetches return false, and Finish shows no more requests were
  // sent.
  EXPECT_FALSE(c->FetchRow(layout, store));
  // The failed Boolean row stored nothing before throwing, so only the two good rows are logged.
  EXPECT_EQ(store.calls.size(), 2u);
  EXPECT_TRUE(peer.Finish());
}
