// The master/detail link: parameters from the master's row, re-runs when the master moves, and
// links that would lead back to the query.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MemoryFixture.h"
#include "core/Exceptions.h"

using namespace core;
using namespace dataset;
using testdataset::MemoryFixture;

// The master is the fixture's query over three numbered rows. The detail's id, Name and OLD_name
// parameters take the master fields of those names, while other keeps its own value 9.
class MasterDetailTest : public MemoryFixture {
 protected:
  MasterDetailTest() {
    Numbered(3);
    source = new TDataSource(&owner);
    source->SetDataSet(query.get());
    detail = std::make_unique<TcsQuery>();
    detail->SetDataBaseName("memdb");
    // Parameter names match master fields regardless of case, and an OLD_ prefix takes the field's
    // old value.
    detail->SetSQL({"select * from d where m=:id and n=:Name and o=:OLD_name and x=:other"});
    detail->ParamByName("other").SetAsInteger(9);
    detail->SetDataSource(source);
  }
  // The detail is released here, before the owner frees the data source it points to.
  ~MasterDetailTest() override { detail.reset(); }

  core::TComponent owner;
  TDataSource* source;
  std::unique_ptr<TcsQuery> detail;
};

TEST_F(MasterDetailTest, DetailRunsAgainWithTheMastersRowWhenItMoves) {
  query->Open();
  int opened = 0;
  detail->AfterOpen = [&](TDataSet*) { ++opened; };
  detail->Open();
  EXPECT_EQ(driver->Statements.back(),
            "select * from d where m=1 and n='row1' and o='row1' and x=9  ");
  size_t runs = driver->Statements.size();
  query->Next();
  // Moving the master runs the detail once more with the new row's values.
  EXPECT_EQ(driver->Statements.size(), runs + 1);
  EXPECT_EQ(driver->Statements.back(),
            "select * from d where m=2 and n='row2' and o='row2' and x=9  ");
  EXPECT_EQ(opened, 2) << "the re-run fires AfterOpen";
  query->Last();
  EXPECT_EQ(driver->Statements.back(),
            "select * from d where m=3 and n='row3' and o='row3' and x=9  ");
  // The parameter types follow the master's fields: ID is an integer and NAME a string.
  EXPECT_EQ(detail->ParamByName("id").DataType(), ftInteger);
  EXPECT_EQ(detail->ParamByName("name").DataType(), ftString);
}

TEST_F(MasterDetailTest, EditsOfTheMasterDoNotRunTheDetailAndOldNamesTakeOldValues) {
  query->Open();
  detail->Open();
  size_t runs = driver->Statements.size();
  query->Edit();
  query->FieldByName("NAME")->SetAsString("new");
  EXPECT_EQ(driver->Statements.size(), runs) << "a field change is not a move";
  // Execute runs the detail with the edit's new NAME for n, while o takes the cached old value.
  detail->Execute();
  EXPECT_EQ(driver->Statements.back(),
            "select * from d where m=1 and n='new' and o='row1' and x=9  ");
  query->Cancel();
  // Two statements follow: the explicit Execute and the one run when Cancel leaves the edit.
  EXPECT_EQ(driver->Statements.size(), runs + 2) << "leaving the edit re-reads the master's row";
}

TEST_F(MasterDetailTest, LinksThatLeadBackAreRefused) {
  TDataSource detailSource;
  detailSource.SetDataSet(detail.get());
  EXPECT_THAT([&] { query->SetDataSource(&detailSource); },
              ::testing::ThrowsMessage<EDatabaseError>("Recursive datalinks not allowed"));
  // A refused link leaves the query without a data source.
  EXPECT_EQ(query->DataSource(), nullptr);
  TDataSource own;
  own.SetDataSet(query.get());
  // Making a dataset its own master is refused too.
  EXPECT_THROW(query->SetDataSource(&own), EDatabaseError);
}

TEST_F(MasterDetailTest, ADestroyedDataSourceIsForgotten) {
  // Deleting the data source clears the detail's link, so the linked parameters go in as null and
  // only other keeps 9.
  delete source;
  EXPECT_EQ(detail->DataSource(), nullptr);
  detail->Open();
  EXPECT_EQ(driver->Statements.back(),
            "select * from d where m=null and n=null and o=null and x=9  ");
}
