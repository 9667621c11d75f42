// Column types and value forms: type names, nulls, quoting, memos, blobs, dates and transcoding.
#include <gmock/gmock.h>

#include "ServerFixture.h"
#include "brovaktare/ColumnType.h"

namespace brovaktare_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// TY is created once for the suite. Every test connects anew and reads the same three rows, told
// apart by I16 values 3, 4 and 5.
class TypesTest : public ServerFixture {
 protected:
  // Must call the base first, because Connect needs server_ to exist.
  static void SetUpTestSuite() {
    ServerFixture::SetUpTestSuite();
    auto c = Connect();
    c->Exec(
        "create table TY (I16 smallint, I32 integer, I64 bigint, D double, B bit, DA date, "
        "TI time, TS timestamp, S varchar(20), C char(5), M text, BL blob)");
    // Row 3 fills every column. S holds a comma, quotes and a blank to exercise quoting, M holds a
    // CR LF between x and y, and BL holds three bytes.
    c->Exec(
        "insert into TY values (3, 70000, 1234567890123, 1.5, 1, '2008-09-11', '12:34:56', "
        "'2008-09-11 12:34:56.789', 'a, \"b\" c', 'ab', 'x' || char(13) || char(10) || 'y', "
        "x'00FF41')");
    // Row 4 sets only I16, so every other column is null.
    c->Exec("insert into TY (I16) values (4)");
    // Row 5 holds an empty text, memo and blob, so that empty can be told apart from null.
    c->Exec("insert into TY (I16, S, M, BL) values (5, '', '', x'')");
  }
};

TEST_F(TypesTest, ColumnsCarryTheirWireTypeNamesAndSizes) {
  auto c = Connect();
  std::string doc;
  c->Query("select * from TY", &doc);
  EXPECT_THAT(ElementTexts(doc, "datatype"),
              ElementsAre("int16", "int32", "int64", "double", "boolean", "date", "time",
                          "datetime", "string", "string", "memo", "blob"));
  auto sizes = ElementTexts(doc, "size");
  // Sizes are taken by column position: index 8 is S varchar(20) and index 9 is C char(5). at()
  // throws if fewer elements were found.
  EXPECT_EQ(sizes.at(8), "20");
  EXPECT_EQ(sizes.at(9), "5");
  EXPECT_THAT(ElementTexts(doc, "precision").at(3), "15");
}

TEST_F(TypesTest, ValuesAreWrittenInTheirTextForms) {
  auto c = Connect();
  // Raw commands are used instead of Query so that the block bytes can be checked before they are
  // parsed.
  ASSERT_EQ(c->Command("sql select * from TY where I16 = 3").Code, 200);
  ASSERT_EQ(c->Command("get 1").Code, 200);
  std::string block = c->ReadBlock();
  // The text with a comma, quotes and a blank is quoted with its quotes doubled.
  EXPECT_THAT(block, HasSubstr(",\"a, \"\"b\"\" c\","));
  // The row in the block ends with its NUL separator.
  ASSERT_EQ(block.back(), '\0');
  // Both the memo and the blob arrive as hex text, two digits per byte.
  EXPECT_THAT(ParseBlock(block),
              ElementsAre(Row{"3", "70000", "1234567890123", "1.5", "1", "2008-09-11", "12:34:56",
                              "2008-09-11 12:34:56.789", "a, \"b\" c", "ab",
                              "781A79",  // x CR LF y: the line break becomes 0x1A
                              "00FF41"}));
}

TEST_F(TypesTest, NullIsTheSingleByteFFAndEmptyValuesAreQuoted) {
  auto c = Connect();
  auto rows = c->Query("select * from TY where I16 in (4, 5) order by I16");
  ASSERT_EQ(rows.size(), 2u);
  // Twelve values: I16 and then eleven nulls.
  EXPECT_EQ(rows[0], Row({"4", "\xFF", "\xFF", "\xFF", "\xFF", "\xFF", "\xFF", "\xFF", "\xFF",
                          "\xFF", "\xFF", "\xFF"}));
  // Indices 8, 10 and 11 are S, M and BL: each is an empty value, not the null byte.
  EXPECT_EQ(rows[1].at(8), "");
  EXPECT_EQ(rows[1].at(10), "");
  EXPECT_EQ(rows[1].at(11), "");
  // A row of one empty value must not be an empty row text (which has no values at all).
  ASSERT_EQ(c->Command("sql select '' as E").Code, 200);
  ASSERT_EQ(c->Command("get 1").Code, 200);
  // Two quote characters and the row's NUL. Left unquoted, this would be a lone NUL, which
  // SplitRow reads as a row with no values.
  EXPECT_EQ(c->ReadBlock(), std::string("\"\"\0", 3));
}

TEST_F(TypesTest, TextIsWindows1252OnTheWireAndUtf8InTheDatabase) {
  auto c = Connect();
  c->Exec("create table TX (S varchar(10))");
  c->Exec("insert into TX values ('\xE5\xE4\xF6')");  // åäö in Windows-1252
  // hex(S) shows the bytes stored in the database, so one query checks the conversion in both
  // directions.
  EXPECT_THAT(c->Query("select S, hex(S) from TX"),
              ElementsAre(Row{"\xE5\xE4\xF6", "C3A5C3A4C3B6"}));
  // The parameter text sent with exec goes through the same conversion before it is compared in
  // the database.
  ASSERT_EQ(c->Command("prep select count(*) from TX where S = ?").Code, 200);
  ASSERT_EQ(c->Command("exec \xE5\xE4\xF6").Code, 200);
  // One more line follows exec's 200 reply; it is read and ignored here before fetching.
  c->ReadLine();
  EXPECT_THAT(c->FetchAll(), ElementsAre(Row{"1"}));
}

// With where 0 = 1 and group by there are no rows, so there is no row to type the expression
// columns from.
TEST_F(TypesTest, ExpressionColumnsOfAnEmptyResultAreStrings) {
  auto c = Connect();
  std::string doc;
  auto rows =
      c->Query("select count(*) + 1 as X, 'a' || I16 as Y from TY where 0 = 1 group by I16", &doc);
  EXPECT_TRUE(rows.empty());
  EXPECT_THAT(ElementTexts(doc, "datatype"), ElementsAre("string", "string"));
  // With a row, the driver types them from that row.
  c->Query("select count(*) as X from TY", &doc);
  EXPECT_THAT(ElementTexts(doc, "datatype"), ElementsAre("int32"));
}

// One ODBC column description (type, size, decimal digits and type name) together with the wire
// name and wire size that MapColumnType must give.
struct MappingCase {
  SQLSMALLINT sqlType;
  SQLULEN size;
  SQLSMALLINT digits;
  const char* typeName;
  const char* wire;
  int wireSize;
};

// Names the case in test listings (by its type names, never by its bytes).
void PrintTo(const MappingCase& m, std::ostream* os) {
  *os << m.typeName << "->" << m.wire;
}

class ColumnTypeTest : public testing::TestWithParam<MappingCase> {};

TEST_P(ColumnTypeTest, MapsOdbcTypesToWireNames) {
  const auto& m = GetParam();
  auto t = brovaktare::MapColumnType(m.sqlType, m.size, m.digits, m.typeName);
  EXPECT_EQ(t.TypeName, m.wire);
  EXPECT_EQ(t.Size, m.wireSize);
}

// The two SQL_BINARY cases differ only in size and type name, yet map to "bytes" and "blob".
// SQL_VARCHAR with size 0 maps to memo, and memo and blob expect a wire size of 0.
INSTANTIATE_TEST_SUITE_P(
    Types, ColumnTypeTest,
    testing::Values(MappingCase{SQL_TINYINT, 3, 0, "tinyint", "int16", 2},
                    MappingCase{SQL_SMALLINT, 5, 0, "smallint", "int16", 2},
                    MappingCase{SQL_INTEGER, 10, 0, "integer", "int32", 4},
                    MappingCase{SQL_BIGINT, 19, 0, "bigint", "int64", 8},
                    // A sum of counts as MariaDB types it.
                    MappingCase{SQL_DECIMAL, 42, 0, "decimal", "int64", 8},
                    MappingCase{SQL_NUMERIC, 10, 2, "numeric", "double", 8},
                    MappingCase{SQL_REAL, 7, 0, "real", "double", 8},
                    MappingCase{SQL_FLOAT, 15, 0, "float", "double", 8},
                    MappingCase{SQL_BIT, 1, 0, "bit", "boolean", 2},
                    MappingCase{SQL_TYPE_DATE, 10, 0, "date", "date", 4},
                    MappingCase{SQL_TYPE_TIME, 8, 0, "time", "time", 4},
                    MappingCase{SQL_TYPE_TIMESTAMP, 23, 3, "datetime", "datetime", 8},
                    MappingCase{SQL_CHAR, 5, 0, "char", "string", 5},
                    MappingCase{SQL_WVARCHAR, 30, 0, "varchar", "string", 30},
                    MappingCase{SQL_VARCHAR, 0, 0, "varchar", "memo", 0},
                    MappingCase{SQL_LONGVARCHAR, 65535, 0, "text", "memo", 0},
                    MappingCase{SQL_BINARY, 4, 0, "binary", "bytes", 4},
                    MappingCase{SQL_BINARY, 255, 0, "BLOB", "blob", 0},
                    MappingCase{SQL_LONGVARBINARY, 65535, 0, "blob", "blob", 0},
                    MappingCase{SQL_GUID, 36, 0, "uuid", "string", 36}));

}  // namespace
}  // namespace brovaktare_test
