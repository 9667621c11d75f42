// The socket driver's pool: which connection is parked, taken and closed, also under threads.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "gateway/csDatabase.h"
#include "support/DriverTestDataSet.h"
#include "support/GatewayStub.h"

using gateway::TcsDatabase;
using gateway::TcsSocketDriver;
using testsupport::GatewayStub;
using testsupport::TDriverTestDataSet;

namespace {

// Points the database at the loopback gateway stub and sets the pool size before Open.
struct PooledDatabase {
  PooledDatabase(unsigned short port, int poolSize) {
    database.SetLoginPrompt(false);
    database.Params().SetText("DBQ=qs36f\r\nServer=127.0.0.1\r\n");
    database.SetConnectionPoolSize(poolSize);
    driver = static_cast<TcsSocketDriver*>(database.Driver());
    driver->SetPort(port);
  }
  // Copies the pool's list while it is locked and unlocks straight after. The const_cast is needed
  // because Pool() gives a const reference.
  std::vector<core::TcsConnection*> Parked() {
    db::TcsConnectionPool& pool = const_cast<db::TcsConnectionPool&>(driver->Pool());
    std::vector<core::TcsConnection*> items = pool.LockList();
    pool.UnlockList();
    return items;
  }
  TcsDatabase database;
  TcsSocketDriver* driver;
};

}  // namespace

TEST(ConnectionPool, ParkTakeAndCloseRules) {
  struct Case {
    const char* name;
    int poolSize;
    int takers;               // datasets that each take a connection, then give it back in order
    int newPoolSize;          // set afterwards, -1 for no change
    std::vector<int> parked;  // the takers whose connections stay parked, first parked first
    int open;                 // connections still open at the gateway
    bool currentKept;         // Connect's connection stays the driver's current one
  } cases[] = {
      {"room for all", 5, 3, -1, {0, 1, 2}, 3, false},
      {"pool of one", 1, 2, -1, {0}, 1, false},
      {"no pool", 0, 1, -1, {}, 1, true},
      {"shrunk from five to one", 5, 3, 1, {0}, 1, false},
  };
  // For each case: open, let each taker take a connection, give them back in order, optionally
  // change the pool size, and then compare the parked list and the connections still open.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GatewayStub stub;
    PooledDatabase p(stub.Port(), c.poolSize);
    p.database.Open();
    // Only with pool size 0 does the connection made by Open stay current; otherwise it is parked
    // and handed to the first taker.
    EXPECT_EQ(p.driver->CurrentConnection() != nullptr, c.currentKept);
    std::vector<std::unique_ptr<TDriverTestDataSet>> takers;
    std::vector<core::TcsConnection*> lent;
    for (int i = 0; i < c.takers; ++i) {
      takers.push_back(std::make_unique<TDriverTestDataSet>(&p.database));
      takers.back()->AcquireOwnConnection();
      lent.push_back(takers.back()->Connection());
    }
    for (auto& t : takers) t->ReleaseOwnConnection();
    if (c.newPoolSize >= 0) p.database.SetConnectionPoolSize(c.newPoolSize);
    std::vector<core::TcsConnection*> expected;
    for (int i : c.parked) expected.push_back(lent[i]);
    EXPECT_EQ(p.Parked(), expected);
    EXPECT_TRUE(stub.WaitForOpen(c.open)) << stub.OpenConnections();
    // The next taker gets the connection parked longest.
    if (!expected.empty()) {
      TDriverTestDataSet next(&p.database);
      next.AcquireOwnConnection();
      EXPECT_EQ(next.Connection(), expected.front());
      // The first taker reuses Open's connection and the others open new ones, so the count is
      // takers, plus one when Open's connection stayed current. The next taker adds no new accept.
      EXPECT_EQ(stub.Accepted(), c.takers + (c.currentKept ? 1 : 0));
    }
    // Close has to close every parked connection and the current one, leaving none open at the
    // stub.
    p.database.Close();
    EXPECT_TRUE(stub.WaitForOpen(0));
  }
}

// Six threads run 40 rounds each against a pool of 3. The checks are that a connection is never
// held by two datasets at once and that the pool count never reads above 3 after a give-back.
TEST(ConnectionPool, ThreadsTakeAndGiveBackWithoutOverfillingOrLendingTwice) {
  GatewayStub stub;
  PooledDatabase p(stub.Port(), 3);
  p.database.Open();
  std::mutex mutex;
  std::set<core::TcsConnection*> lent;
  int lentTwice = 0, overfilled = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        TDriverTestDataSet dataset(&p.database);
        dataset.AcquireOwnConnection();
        {
          std::lock_guard lock(mutex);
          if (!lent.insert(dataset.Connection()).second) ++lentTwice;
        }
        std::this_thread::yield();
        {
          std::lock_guard lock(mutex);
          lent.erase(dataset.Connection());
        }
        dataset.ReleaseOwnConnection();
        if (p.driver->Pool().Count() > 3) {
          std::lock_guard lock(mutex);
          ++overfilled;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(lentTwice, 0);
  EXPECT_EQ(overfilled, 0);
  // Afterwards no dataset still holds a connection, and the stub has exactly as many open
  // connections as are parked.
  EXPECT_EQ(p.database.ConnectionHolders().Count(), 0);
  int parked = p.driver->Pool().Count();
  EXPECT_LE(parked, 3);
  EXPECT_TRUE(stub.WaitForOpen(parked)) << stub.OpenConnections();
  p.database.Close();
  EXPECT_TRUE(stub.WaitForOpen(0));
}
