// Datasets on several threads take and give back connections of one database at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestDriver.h"
#include "db/csDB.h"
#include "support/DriverTestDataSet.h"

using namespace db;

// Six workers each find the database by an upper-case name and take and give back a connection 300
// times through a dataset, against a pool of three. A seventh thread renames another database
// meanwhile.
TEST(Concurrency, ThreadsShareThePoolWithoutOverfillingItOrLendingTwice) {
  TcsCustomDatabase database;
  database.SetName("dbShared");
  database.SetLoginPrompt(false);
  database.SetConnectionPoolSize(3);
  auto* driver = new dbtest::TTestDriver();
  database.SetDriver(driver);
  database.Open();

  std::atomic<int> overfilled{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        TcsCustomDatabase* db = GlobalDatabaseList().FindDatabase("DBSHARED");
        testsupport::TDriverTestDataSet dataset(db);
        dataset.AcquireOwnConnection();
        EXPECT_NE(dataset.Connection(), nullptr);
        dataset.ReleaseOwnConnection();
        // The pool size is checked after each give-back; any reading above 3 counts as
        // overfilling.
        if (driver->pool.Count() > 3) ++overfilled;
      }
    });
  }
  // Meanwhile the registry serves lookups and renames of another database.
  threads.emplace_back([&] {
    TcsCustomDatabase other;
    other.SetName("dbOther");
    for (int i = 0; !stop; ++i) other.SetDataBaseName(i % 2 ? "dbOther" : "dbOther2");
  });
  // The workers are joined first; the renaming thread loops until stop is set, so it is joined
  // last.
  for (size_t t = 0; t + 1 < threads.size(); ++t) threads[t].join();
  stop = true;
  threads.back().join();

  EXPECT_EQ(overfilled, 0);
  EXPECT_EQ(driver->doubleLent, 0);
  EXPECT_LE(driver->pool.Count(), 3);
  // Once every connection is returned, each open driver connection sits in the pool, and closing
  // the database closes all of them.
  EXPECT_EQ(driver->open, driver->pool.Count());
  EXPECT_EQ(database.ConnectionHolders().Count(), 0);
  database.Close();
  EXPECT_EQ(driver->open, 0);
}
