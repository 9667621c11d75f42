// The query's statement text, parameters, database lookup, preparing and the stored-form path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MemoryFixture.h"
#include "core/Exceptions.h"

using namespace core;
using namespace dataset;
using testdataset::MemoryFixture;

// Reuses the fixture as it is.
class QueryTextTest : public MemoryFixture {};

TEST_F(QueryTextTest, RepeatedNameSharesOneValueAcrossItsMarkers) {
  Numbered(1);
  // Markers match names without regard to case, so RFTG and rftg are one value. Each of the four
  // markers still gets its own entry. The lines are joined with a blank after each one, including
  // the last.
  query->SetSQL({"select * from t", "where a=:RFTG or b=:rftg", "or c=:RFTG and d=:N"});
  ASSERT_EQ(query->Params().Count(), 4);
  EXPECT_EQ(query->SQLText(), "select * from t where a=? or b=? or c=? and d=? ");
  // Setting the value under one spelling sets every entry of that name.
  query->ParamByName("rftg").SetAsString("002");
  query->ParamByName("n").SetAsInteger(7);
  query->Open();
  ASSERT_EQ(driver->Statements.size(), 1u);
  // Substitution adds one more trailing blank to the blank left after the last line, so the text
  // ends in two.
  EXPECT_EQ(driver->Statements[0], "select * from t where a='002' or b='002' or c='002' and d=7  ");
}

TEST_F(QueryTextTest, ChangedStatementKeepsValuesOfNamesThatStay) {
  query->SetSQL({"select * from t where a=:A and b=:B"});
  query->ParamByName("A").SetAsInteger(1);
  query->ParamByName("B").SetAsString("x");
  // Reparsing keeps the value and type of each name found in both statements, matched without
  // regard to case: b takes B's string. C is new and null, and A is dropped.
  query->SetSQL({"select * from t where b=:b and c=:C"});
  ASSERT_EQ(query->Params().Count(), 2);
  EXPECT_EQ(query->Params()[0].Name(), "b");
  EXPECT_EQ(query->Params()[0].AsString(), "x");
  EXPECT_EQ(query->Params()[0].DataType(), ftString);
  EXPECT_TRUE(query->Params()[1].IsNull());
  EXPECT_EQ(query->Params().FindParam("A"), nullptr);
}

TEST_F(QueryTextTest, WithoutParamCheckTheTextKeepsItsLineBreaksAndParamsStay) {
  query->SetSQL({"select :a from t"});
  query->ParamByName("a").SetAsInteger(5);
  // With ParamCheck off, SetSQL neither replaces markers nor rebuilds Params. The text keeps :x
  // and its CRLF line breaks, and parameter a remains.
  query->SetParamCheck(false);
  query->SetSQL({"select :x", "from t"});
  EXPECT_EQ(query->SQLText(), "select :x\r\nfrom t");
  ASSERT_EQ(query->Params().Count(), 1);
  EXPECT_EQ(query->Params()[0].Name(), "a");
}

TEST_F(QueryTextTest, SameLinesAgainKeepParametersOpenStateAndPreparation) {
  Numbered(3);
  query->SetSQL({"select * from t where id>:ID"});
  query->ParamByName("ID").SetAsInteger(0);
  query->Prepare();
  query->Open();
  // Lines identical to the current ones change nothing: the query stays open and prepared, the
  // parameter keeps its value, and nothing is unprepared.
  query->SetSQL({"select * from t where id>:ID"});
  EXPECT_TRUE(query->Active());
  EXPECT_TRUE(query->Prepared());
  EXPECT_EQ(query->ParamByName("ID").AsInteger(), 0);
  EXPECT_EQ(driver->Unprepares, 0);

  // Different text closes the query and unprepares it once.
  query->SetSQL({"select * from t"});
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(driver->Unprepares, 1);
}

TEST_F(QueryTextTest, ChangingTheStatementClosesButKeepsTheConnection) {
  Numbered(3);
  query->Open();
  ASSERT_NE(query->Connection(), nullptr);
  // Closing for new text keeps the connection, and the database still counts the query as its one
  // holder.
  query->SetSQL({"select id from t"});
  EXPECT_FALSE(query->Active());
  EXPECT_NE(query->Connection(), nullptr);
  EXPECT_EQ(database.ConnectionHolders().Count(), 1);
}

TEST_F(QueryTextTest, PrepareOnceAndUnprepareOnlyWhenPrepared) {
  // UnPrepare on an unprepared query never reaches the driver, and a second Prepare is ignored.
  query->UnPrepare();
  EXPECT_EQ(driver->Unprepares, 0);
  query->Prepare();
  query->Prepare();
  EXPECT_EQ(driver->Prepares, 1);
  EXPECT_NE(query->Connection(), nullptr) << "the driver has the query get its connection";
  query->UnPrepare();
  EXPECT_EQ(driver->Unprepares, 1);
}

TEST_F(QueryTextTest, ErrorsOfOpenExecuteAndParameters) {
  // An empty list and lines of only blanks and tabs both count as no statement for Open, Execute
  // and Prepare.
  for (auto lines : {TStringList{}, TStringList{"  ", "\t"}}) {
    query->SetSQL(lines);
    EXPECT_THAT([&] { query->Open(); },
                ::testing::ThrowsMessage<EDatabaseError>("No statement in query"));
    EXPECT_FALSE(query->Active());
    EXPECT_THAT([&] { query->Execute(); },
                ::testing::ThrowsMessage<EDatabaseError>("No statement in query"));
    EXPECT_THAT([&] { query->Prepare(); },
                ::testing::ThrowsMessage<EDatabaseError>("No statement in query"));
  }
  query->SetSQL({"select 1"});
  // The database name is looked up when the query opens, so an unknown name fails only then.
  query->SetDataBaseName("nowhere");
  EXPECT_THAT([&] { query->Open(); },
              ::testing::ThrowsMessage<EDatabaseError>("Database 'nowhere' not found"));
  EXPECT_THAT([&] { query->ParamByName("RFTG"); },
              ::testing::ThrowsMessage<EDatabaseError>("Parameter 'RFTG' not found"));
  // Once the query has a component name, the field error message starts with it.
  query->SetName("csQuery1");
  EXPECT_THAT([&] { query->FieldByName("X"); },
              ::testing::ThrowsMessage<EDatabaseError>("csQuery1: Field 'X' not found"));
}

TEST_F(QueryTextTest, ExecuteRunsWithoutTheQuerysConnection) {
  query->SetSQL({"update t set a=:A"});
  query->ParamByName("A").SetAsInteger(3);
  // Execute substitutes the parameter and reports one affected row, and it leaves no connection on
  // the query.
  query->Execute();
  EXPECT_EQ(query->RowsAffected(), 1);
  EXPECT_EQ(query->Connection(), nullptr);
  EXPECT_EQ(driver->Statements.back(), "update t set a=3  ");
}

TEST_F(QueryTextTest, AboutIsFixed) {
  // The setter ignores its argument; About stays the same.
  query->SetAbout("1.0");
  EXPECT_EQ(query->About(), "6.7.2");
}

TEST_F(QueryTextTest, StoredFormTextIsParsedWithoutTheBlankAndStoredParamsWin) {
  TcsQuery q;
  // Between BeginLoading and Loaded, the text is parsed without the trailing blank. Stored
  // parameters replace the parsed ones and keep their ftSmallint type and value.
  q.BeginLoading();
  q.SetSQL({"select * from t", "where RFTG=:RFTG"});
  db::TParams stored;
  stored.AddParam("RFTG", ftSmallint).SetValue(Variant("002"));
  q.SetParams(stored);
  q.SetDataBaseName("memdb");
  q.Loaded();
  EXPECT_EQ(q.SQLText(), "select * from t where RFTG=?");
  ASSERT_EQ(q.Params().Count(), 1);
  EXPECT_EQ(q.Params()[0].DataType(), ftSmallint);
  EXPECT_EQ(q.Params()[0].AsString(), "002");
}

TEST_F(QueryTextTest, ANewDatabaseNameGivesTheConnectionBack) {
  Numbered(2);
  // With a pool size of 0, a closed query keeps its connection. A new DataBaseName gives it back,
  // detaches the database and makes the driver close it once.
  database.SetConnectionPoolSize(0);
  query->Open();
  query->Close();
  ASSERT_NE(query->Connection(), nullptr) << "without a pool a closed query keeps its connection";
  query->SetDataBaseName("other");
  EXPECT_EQ(query->Connection(), nullptr);
  EXPECT_EQ(query->Database(), nullptr);
  EXPECT_EQ(database.ConnectionHolders().Count(), 0);
  EXPECT_EQ(driver->Closed, 1);
}
