// A registered database on the in-memory driver and a query on it, for the cache and value tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MemoryDriver.h"
#include "dataset/csTables.h"

namespace testdataset {

class MemoryFixture : public ::testing::Test {
 protected:
  MemoryFixture() {
    database.SetLoginPrompt(false);
    driver = new MemoryDriver(&database);
    database.SetDriver(driver);
    database.SetName("memdb");
    query = std::make_unique<dataset::TcsQuery>();
    query->SetDataBaseName("memdb");
    query->SetSQL({"select * from t"});
  }
  ~MemoryFixture() override { query.reset(); }

  // Rows 1..n of (ID int32, NAME string(10)) with NAME "row<i>".
  void Numbered(int n) {
    driver->Columns = {{"ID", core::ftInteger}, {"NAME", core::ftString, 10}};
    driver->Rows.clear();
    for (int i = 1; i <= n; ++i)
      driver->Rows.push_back({core::Variant(i), core::Variant("row" + std::to_string(i))});
  }
  int Id() { return query->FieldByName("ID")->AsInteger(); }

  db::TcsCustomDatabase database;
  MemoryDriver* driver;
  std::unique_ptr<dataset::TcsQuery> query;
};

}  // namespace testdataset
