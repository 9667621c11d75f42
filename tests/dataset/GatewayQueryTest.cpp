// The query over the socket driver against a scripted gateway: the notification query's path,
// caching and the connection, RecNo, bookmarks after a refresh, values from the wire, preparing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GatewayFixture.h"
#include "core/Exceptions.h"
#include "core/Text.h"
#include "support/NotificationQuery.h"

using namespace core;
using namespace dataset;
using testdataset::ColumnDef;
using testdataset::FieldDefs;
using testdataset::GatewayFixture;
using testdataset::kHello;
using testdataset::kNoMoreRows;
using testdataset::Rows;
using testsupport::ScriptedPeer;

namespace {

// The notification query exactly as the settings window stores it.
const TStringList kNotificationSQL = testsupport::NotificationQueryList();

// The "sql " line that the gateway must receive, worked out apart from the query's own code:
// lines joined by blanks (a stored form's text gets no closing blank of the query's own) and the
// statement builder's closing blank.
std::string ExpectedSqlLine(const std::string& companyLiteral) {
  // Lines are joined with one blank between them and none before the first.
  std::string s;
  for (int i = 0; i < kNotificationSQL.Count(); ++i) s += (i ? " " : "") + kNotificationSQL[i];
  // Every :RFTG marker becomes the quoted company literal, while the two dates go in as bare
  // numbers.
  s = StringReplaceAll(s, ":RFTG", companyLiteral, false);
  s = StringReplaceAll(s, ":RFFDAG", "20080916", false);
  s = StringReplaceAll(s, ":MSLUT", "20080911", false);
  // The leading "C: " marks a line the peer expects from the client, and the closing blank is the
  // statement builder's.
  return "C: sql " + s + " ";
}

// The reply to the sql line, with six columns whose int32 types give integer fields.
const std::string kNotificationDefs = "S: 200 " +
                                      FieldDefs({{"RSIGNA", "string", 10},
                                                 {"MMOT", "string", 10},
                                                 {"EPOST", "string", 60},
                                                 {"TOT", "int32", 4},
                                                 {"AKUTA", "int32", 4},
                                                 {"INTERNA", "int32", 4}}) +
                                      "\r\n";

// Loads the query as the window's stored form does: statement, design parameters, options.
void LoadNotificationQuery(TcsQuery& q) {
  // Between BeginLoading and Loaded the query takes its statement, parameters and options as a
  // stored form sets them.
  q.BeginLoading();
  q.SetSQL(kNotificationSQL);
  db::TParams design;
  // The design list names RFTG three times and holds its values as text even for numeric types;
  // the test checks that the query ends up with five parameters.
  design.AddParam("RFTG", ftSmallint).SetValue(Variant("002"));
  design.AddParam("RFTG", ftSmallint);
  design.AddParam("RFFDAG", ftLargeint).SetValue(Variant("20080916"));
  design.AddParam("RFTG", ftSmallint);
  design.AddParam("MSLUT", ftLargeint).SetValue(Variant("20080911"));
  q.SetParams(design);
  // With eoCacheAll, Open reads every row before it returns.
  q.SetExecuteOptions({eoCacheAll});
  q.Loaded();
}

}  // namespace

TEST(GatewayQuery, NotificationQueryPath) {
  struct Case {
    const char* company;
    const char* literal;
  } cases[] = {{"002", "'002'"}, {"0'2", "'0''2'"}};
  for (const Case& c : cases) {
    // The first get asks for one row and later gets ask for 200, and the 522 reply ends the rows;
    // three rows arrive in all.
    ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", ExpectedSqlLine(c.literal),
                       kNotificationDefs, "C: get 1", Rows({"ANNA,M1,anna@example.test,5,2,1"}),
                       "C: get 200",
                       Rows({"BO,M2,\"bo@example.test\",3,0,0", "CARL,M3,c@example.test,1,1,9"}),
                       "C: get 200", kNoMoreRows});
    GatewayFixture g(peer.Port());
    TcsQuery& q = *g.query;
    LoadNotificationQuery(q);
    ASSERT_EQ(q.Params().Count(), 5);
    // Setting the value by name reaches every RFTG marker in the statement, and the integer values
    // are sent without quotes.
    q.ParamByName("RFTG").SetAsString(c.company);
    q.ParamByName("MSLUT").SetAsInteger(20080911);
    q.ParamByName("RFFDAG").SetAsInteger(20080916);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
    // Once every row is cached, the connection is released and the pool holds it.
    EXPECT_EQ(q.Connection(), nullptr) << "all rows cached: the connection went back to the pool";
    EXPECT_EQ(g.Driver().Pool().Count(), 1);
    std::vector<std::string> seen;
    for (; !q.Eof(); q.Next()) {
      // Field names are looked up in lower case against the upper-case definitions.
      int interna = q.FieldByName("interna")->AsInteger();
      std::string epost = q.FieldByName("epost")->AsString();
      int akuta = q.FieldByName("akuta")->AsInteger();
      int tot = q.FieldByName("tot")->AsInteger();
      seen.push_back(epost + " " + std::to_string(tot) + "/" + std::to_string(akuta) + "/" +
                     std::to_string(interna));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"anna@example.test 5/2/1", "bo@example.test 3/0/0",
                                              "c@example.test 1/1/9"}));
    // Finish checks that the whole script was played, and the company value names the failing
    // case.
    EXPECT_TRUE(peer.Finish()) << c.company;
  }
}

// Without eoCacheAll, Open reads only the first row and each move fetches more, so RecordCount
// grows from 1 to 2 to 3.
TEST(GatewayQuery, WithoutCacheAllRowsArriveAsTheCursorMovesAndTheConnectionStays) {
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "C: sql select * from t ",
                     "S: 200 " + FieldDefs({{"ID", "int32", 4}}) + "\r\n", "C: get 1", Rows({"1"}),
                     "C: get 200", Rows({"2", "3"}), "C: get 200", kNoMoreRows});
  GatewayFixture g(peer.Port());
  g.query->SetSQL({"select * from t"});
  g.query->Open();
  EXPECT_EQ(g.query->RecordCount(), 1);
  EXPECT_NE(g.query->Connection(), nullptr);
  g.query->Next();
  EXPECT_EQ(g.query->RecordCount(), 2);
  // Last reads up to the 522 reply, yet the connection stays with the query while it is open.
  g.query->Last();
  EXPECT_EQ(g.query->RecordCount(), 3);
  EXPECT_NE(g.query->Connection(), nullptr) << "held until the query closes";
  EXPECT_EQ(g.Driver().Pool().Count(), 0);
  // Closing releases the connection into the pool.
  g.query->Close();
  EXPECT_EQ(g.query->Connection(), nullptr);
  EXPECT_EQ(g.Driver().Pool().Count(), 1);
  EXPECT_TRUE(peer.Finish());
}

TEST(GatewayQuery, WithoutAPoolTheCachingQueryKeepsItsConnection) {
  // Without a pool the driver keeps its first connection, and the query opens its own.
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "A:", kHello, "C: open qs36f",
                     "S: 200 OK\r\n", "C: sql select * from t ",
                     "S: 200 " + FieldDefs({{"ID", "int32", 4}}) + "\r\n", "C: get 1", Rows({"1"}),
                     "C: get 200", kNoMoreRows});
  GatewayFixture g(peer.Port());
  // Set before Open, so the query's connection has no pool to go back to.
  g.database.SetConnectionPoolSize(0);
  g.query->SetSQL({"select * from t"});
  g.query->SetExecuteOptions({eoCacheAll});
  g.query->Open();
  EXPECT_EQ(g.query->RecordCount(), 1);
  EXPECT_NE(g.query->Connection(), nullptr);
  g.query->Close();
  // With no pool, Close leaves the connection on the query.
  EXPECT_NE(g.query->Connection(), nullptr);
  EXPECT_TRUE(peer.Finish());
}

TEST(GatewayQuery, EmptyResultWithCacheAll) {
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "C: sql select * from t ",
                     "S: 200 " + FieldDefs({{"ID", "int32", 4}}) + "\r\n", "C: get 1",
                     kNoMoreRows});
  GatewayFixture g(peer.Port());
  g.query->SetSQL({"select * from t"});
  g.query->SetExecuteOptions({eoCacheAll});
  g.query->Open();
  // The first get already answers 522, so there are no rows and the cursor stands at the end.
  EXPECT_EQ(g.query->RecordCount(), 0);
  EXPECT_TRUE(g.query->Eof());
  // Fields of an empty result read null.
  EXPECT_TRUE(g.query->FieldByName("ID")->IsNull());
  EXPECT_TRUE(peer.Finish());
}

TEST(GatewayQuery, RecNoFetchesOnDemandAndStopsAtTheLastRow) {
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "C: sql select * from t ",
                     "S: 200 " + FieldDefs({{"ID", "int32", 4}}) + "\r\n", "C: get 1", Rows({"1"}),
                     "C: get 200", Rows({"2", "3", "4", "5", "6", "7"}), "C: get 200",
                     kNoMoreRows});
  GatewayFixture g(peer.Port());
  TcsQuery& q = *g.query;
  q.SetSQL({"select * from t"});
  q.Open();
  q.Next();
  q.Next();
  // RecordCount counts the rows the cursor has reached, three here, although the second reply
  // carried six.
  ASSERT_EQ(q.RecordCount(), 3);
  q.SetRecNo(5);
  EXPECT_EQ(q.RecNo(), 5);
  // RecordCount becomes 5, again following the cursor.
  EXPECT_EQ(q.RecordCount(), 5);
  EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 5);
  // A number past the end stops at the last row, 7, once the 522 reply shows that no more rows
  // exist.
  q.SetRecNo(100);
  EXPECT_EQ(q.RecNo(), 7);
  EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 7);
  EXPECT_TRUE(q.AllRowsFetched());
  // Going back to an earlier row needs no request; the script has none left.
  q.SetRecNo(2);
  EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 2);
  EXPECT_TRUE(peer.Finish());
}

TEST(GatewayQuery, BookmarksAfterARefreshNameRowsByPosition) {
  const std::string defs = "S: 200 " + FieldDefs({{"NAME", "string", 10}}) + "\r\n";
  // The second run, sent by Refresh, returns four rows in upper case instead of five.
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "C: sql select * from t ", defs,
                     "C: get 1", Rows({"a"}), "C: get 200", Rows({"b", "c", "d", "e"}),
                     "C: get 200", kNoMoreRows, "C: sql select * from t ", defs, "C: get 1",
                     Rows({"A"}), "C: get 200", Rows({"B", "C", "D"}), "C: get 200", kNoMoreRows});
  GatewayFixture g(peer.Port());
  TcsQuery& q = *g.query;
  q.SetSQL({"select * from t"});
  q.SetExecuteOptions({eoCacheAll});
  q.Open();
  q.SetRecNo(4);
  TBookmark fourth = q.GetBookmark();
  q.SetRecNo(2);
  TBookmark second = q.GetBookmark();
  q.SetRecNo(4);
  // Refresh runs the statement again and keeps the position, so row 4 now holds "D".
  q.Refresh();
  EXPECT_EQ(q.RecNo(), 4);
  EXPECT_EQ(q.FieldByName("NAME")->AsString(), "D");
  // The bookmark taken at row 2 finds row 2 of the new result.
  q.GotoBookmark(second);
  EXPECT_EQ(q.FieldByName("NAME")->AsString(), "B");
  EXPECT_TRUE(q.BookmarkValid(fourth));
  int32_t fifth = 5;
  // A bookmark made from the four bytes of the number 5 in the machine's byte order; after the
  // refresh only four rows exist, so it is not found.
  TBookmark gone(reinterpret_cast<uint8_t*>(&fifth), reinterpret_cast<uint8_t*>(&fifth) + 4);
  EXPECT_THAT([&] { q.GotoBookmark(gone); },
              ::testing::ThrowsMessage<EDatabaseError>("Bookmark not found."));
  EXPECT_TRUE(q.AllRowsFetched());
  EXPECT_EQ(q.RecordCount(), 4);
  EXPECT_TRUE(peer.Finish());
}

TEST(GatewayQuery, ValuesFromTheWire) {
  // The first row holds a six-character value for a three-character column, a quoted padded
  // string, a non-numeric byte in the int32 column, and encoded values for the memo and blob. The
  // second row leaves the memo and blob empty.
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n", "C: sql select * from t ",
                     "S: 200 " +
                         FieldDefs({{"CODE", "string", 3},
                                    {"PADDED", "string", 10},
                                    {"N", "int32", 4},
                                    {"NOTE", "memo", 0},
                                    {"DATA", "blob", 0}}) +
                         "\r\n",
                     "C: get 1", Rows({"abcdef,\"ab  \",\xff,411A42,00FF10"}), "C: get 200",
                     Rows({"x,y,7,,"}), "C: get 200", kNoMoreRows});
  GatewayFixture g(peer.Port());
  TcsQuery& q = *g.query;
  q.SetSQL({"select * from t"});
  q.SetQueryOptions({TrimAllStrings});
  q.SetExecuteOptions({eoCacheAll});
  q.Open();
  EXPECT_EQ(q.FieldByName("CODE")->AsString(), "abc") << "cut to the declared size";
  EXPECT_EQ(q.FieldByName("PADDED")->AsString(), "ab") << "TrimAllStrings";
  // The value that is not a number reads as null.
  EXPECT_TRUE(q.FieldByName("N")->IsNull());
  // The memo is read through a blob stream here and through the field on the next row.
  auto memo = q.CreateBlobStream(q.FieldByName("NOTE"), TBlobStreamMode::bmRead);
  EXPECT_EQ(memo->ReadString(), "A\r\nB");
  EXPECT_EQ(q.FieldByName("DATA")->Value(), Variant(Bytes{0x00, 0xff, 0x10}));
  q.Next();
  EXPECT_EQ(q.FieldByName("N")->AsInteger(), 7);
  EXPECT_EQ(q.FieldByName("NOTE")->AsString(), "");
  EXPECT_TRUE(peer.Finish());
}

TEST(GatewayQuery, PreparedQuerySendsOnlyTheValues) {
  // Prepare sends the statement once with ? markers, and exec then sends only the values,
  // comma-separated. The field definitions come with the exec reply, and the gets that follow ask
  // for 200 rows with no get 1.
  ScriptedPeer peer({kHello, "C: open qs36f", "S: 200 OK\r\n",
                     "C: prep select * from t where a=? and b=? ", "S: 200 OK\r\n", "C: exec 002,5",
                     "S: 200 OK\r\n.\r\n" + FieldDefs({{"ID", "int32", 4}}) + "\r\n", "C: get 200",
                     Rows({"1"}), "C: get 200", kNoMoreRows});
  GatewayFixture g(peer.Port());
  TcsQuery& q = *g.query;
  q.SetSQL({"select * from t where a=:A and b=:B"});
  q.ParamByName("A").SetAsString("002");
  q.ParamByName("B").SetAsInteger(5);
  q.Prepare();
  // A second Prepare sends nothing, since the script holds only one prep line.
  q.Prepare();
  // Setting the same text again leaves the query prepared.
  q.SetSQL({"select * from t where a=:A and b=:B"});
  EXPECT_TRUE(q.Prepared());
  q.SetExecuteOptions({eoCacheAll});
  q.Open();
  EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 1);
  EXPECT_TRUE(peer.Finish());
}
