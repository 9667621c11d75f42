// The database component: connect and disconnect steps with their events, loading, login,
// statements, connection holders, transactions, destruction and the wait cursor.
#include <gtest/gtest.h>

#include <memory>

#include "TestDriver.h"
#include "core/Exceptions.h"
#include "db/csConst.h"
#include "db/csDB.h"
#include "db/csHooks.h"
#include "support/DriverTestDataSet.h"

using namespace db;
using dbtest::TTestDriver;
using testsupport::TDriverTestDataSet;
using Log = std::vector<std::string>;

namespace {

// Each test gets a fresh database with login off, Server set to h1, and a test driver writing to
// log. The four connect events write their names between the driver's entries.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database = std::make_unique<TcsCustomDatabase>();
    database->SetLoginPrompt(false);
    database->Params().SetValue("Server", "h1");
    driver = new TTestDriver();
    driver->log = &log;
    database->SetDriver(driver);
    database->BeforeConnect = [this](core::TComponent*) { log.push_back("BeforeConnect"); };
    database->AfterConnect = [this](core::TComponent*) { log.push_back("AfterConnect"); };
    database->BeforeDisconnect = [this](core::TComponent*) { log.push_back("BeforeDisconnect"); };
    database->AfterDisconnect = [this](core::TComponent*) { log.push_back("AfterDisconnect"); };
  }
  // The dialog and screen hooks are global, so resetting them keeps one test's hooks out of the
  // next.
  void TearDown() override {
    SetLoginDialogHook(nullptr);
    SetScreenHooks({});
  }

  Log log;
  std::unique_ptr<TcsCustomDatabase> database;
  TTestDriver* driver = nullptr;
};

// Returns the message of a core::Exception thrown by f, or "(no error)" if f returns. Other
// exception types pass through.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace

TEST_F(DatabaseTest, ConnectAndDisconnectRunTheirStepsBetweenTheEvents) {
  // An isolation level set before connecting reaches the driver on connect.
  database->SetTransIsolation(tiRepeatableRead);
  database->SetConnected(true);
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(driver->TransIsolation(), tiRepeatableRead);
  database->SetConnected(true);  // already connected: nothing
  database->Close();
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(log, (Log{"BeforeConnect", "Connect h1", "AfterConnect", "BeforeDisconnect",
                      "Disconnect", "AfterDisconnect"}));
}

TEST_F(DatabaseTest, ConnectFailures) {
  // No driver: BeforeConnect runs, AfterConnect does not.
  database->SetDriver(nullptr);
  // The driver is detached before it is deleted, so the database no longer points to it.
  delete driver;
  EXPECT_EQ(MessageOf([&] { database->Open(); }), "Database has no driver defined");
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(log, (Log{"BeforeConnect"}));

  // The driver's error reaches the caller and leaves the database disconnected.
  log.clear();
  driver = new TTestDriver();
  driver->log = &log;
  driver->failConnect = true;
  database->SetDriver(driver);
  // AcquireConnection connects first. The driver's message reaches the caller unchanged, and
  // AfterConnect does not run.
  EXPECT_EQ(MessageOf([&] { database->AcquireConnection(); }), "refused");
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(log, (Log{"BeforeConnect", "Connect h1"}));
}

TEST_F(DatabaseTest, OnLoginCancelStopsQuietlyAndAfterConnectStillRuns) {
  // A cancel from OnLogin raises nothing and skips the driver connect, yet AfterConnect still
  // runs.
  database->OnLogin = [this](core::TComponent* sender, bool& cancel) {
    EXPECT_EQ(sender, database.get());
    cancel = true;
  };
  EXPECT_NO_THROW(database->Open());
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(log, (Log{"BeforeConnect", "AfterConnect"}));
}

TEST_F(DatabaseTest, LoginDialog) {
  database->SetLoginPrompt(true);
  int shown = 0;
  bool answer = false;
  // The hook gets the database, may rewrite its parameters, and returns whether to go on.
  SetLoginDialogHook([&](TcsCustomDatabase& db) {
    EXPECT_EQ(&db, database.get());
    ++shown;
    db.Params().SetValue("Server", "h2");
    return answer;
  });
  // Cancelled outside loading: the silent abort.
  EXPECT_THROW(database->Open(), core::EAbort);
  EXPECT_FALSE(database->Connected());
  // Cancelled while connecting after loading: quietly disconnected.
  database->BeginLoading();
  // While loading, SetConnected only records StreamedConnected. Loaded then connects, meets the
  // cancelled dialog again, and stays disconnected without an error.
  database->SetConnected(true);
  EXPECT_TRUE(database->StreamedConnected());
  EXPECT_FALSE(database->Connected());
  EXPECT_NO_THROW(database->Loaded());
  EXPECT_FALSE(database->Connected());
  // Confirmed: the connect goes on with what the dialog wrote.
  answer = true;
  database->Open();
  EXPECT_TRUE(database->Connected());
  // The dialog ran three times: on the first Open, inside Loaded and on the confirmed Open. The
  // connect used h2, which the dialog wrote.
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(log.back(), "AfterConnect");
  EXPECT_EQ(log[log.size() - 2], "Connect h2");
}

TEST_F(DatabaseTest, WithoutAnInstalledDialogTheLoginPromptConnectsWithTheParameters) {
  // With no hook installed, the prompt is skipped and the stored parameters are used.
  database->SetLoginPrompt(true);
  database->Open();
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(log, (Log{"BeforeConnect", "Connect h1", "AfterConnect"}));
}

TEST_F(DatabaseTest, LoadedAppliesStreamedConnectedAndTakesTheComponentName) {
  // Nothing connects during loading. Loaded takes the component name as DataBaseName and then
  // applies the streamed Connected.
  database->BeginLoading();
  database->SetName("dbLoaded");
  database->SetConnected(true);
  EXPECT_TRUE(log.empty());
  database->Loaded();
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(database->DataBaseName(), "dbLoaded");
}

TEST_F(DatabaseTest, ExecuteConnectsFirstAndHandsTheTraceHandlerOn) {
  Log traces;
  database->OnTraceSQL = [&](const std::string& text) { traces.push_back(text); };
  TParams params;
  params.AddParam("a").SetAsString("x");
  // Execute with no dataset connects the database and returns the driver's row count of 1. The
  // trace handler gets the text with its markers, and the driver gets the substituted text.
  EXPECT_EQ(database->Execute("update t set a = ?", &params, nullptr), 1);
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(log.back(), "Execute update t set a = 'x' ");
  EXPECT_EQ(traces, (Log{"update t set a = ?"}));
}

TEST_F(DatabaseTest, DisconnectRollsBackThenMakesHoldersGiveBackThenDisconnectsTheDriver) {
  // Passing a dataset to Execute makes it a connection holder; two datasets give two holders.
  auto* first = new TDriverTestDataSet(database.get());
  auto* second = new TDriverTestDataSet(database.get());
  database->Execute("select 1", nullptr, first);
  database->Execute("select 2", nullptr, second);
  EXPECT_EQ(database->ConnectionHolders().Count(), 2);
  database->StartTransaction();
  log.clear();
  database->Close();
  // Close rolls back the open transaction after BeforeDisconnect. The holders then give back their
  // connections, which writes nothing to the log, before the driver disconnects.
  EXPECT_EQ(log, (Log{"BeforeDisconnect", "tran rollback", "Disconnect", "AfterDisconnect"}));
  EXPECT_EQ(first->Connection(), nullptr);
  EXPECT_EQ(second->Connection(), nullptr);
  EXPECT_EQ(database->ConnectionHolders().Count(), 0);
  EXPECT_EQ(driver->open, 0);
  delete first;
  delete second;
}

TEST_F(DatabaseTest, AFailedRollbackEndsTheDisconnectWithTheDatabaseConnected) {
  database->Open();
  database->StartTransaction();
  // A failing rollback ends Close before the driver disconnects. The database stays connected, and
  // AfterDisconnect does not run.
  driver->failTransaction = true;
  log.clear();
  EXPECT_EQ(MessageOf([&] { database->Close(); }), "tran failed");
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(log, (Log{"BeforeDisconnect", "tran rollback"}));
}

TEST_F(DatabaseTest, TransactionMessages) {
  // Transaction calls on a closed database raise instead of connecting it.
  EXPECT_EQ(MessageOf([&] { database->StartTransaction(); }),
            "Operation invalid on closed database");
  EXPECT_EQ(MessageOf([&] { database->InTransaction(); }), "Operation invalid on closed database");
  EXPECT_FALSE(database->Connected());
  database->Open();
  log.clear();
  // Commit and Rollback without a transaction raise, and so does a second start. Only the
  // successful start and commit reach the driver.
  EXPECT_EQ(MessageOf([&] { database->Commit(); }), "No transaction active.");
  EXPECT_EQ(MessageOf([&] { database->Rollback(); }), "No transaction active.");
  database->StartTransaction();
  EXPECT_EQ(MessageOf([&] { database->StartTransaction(); }),
            "Transaction already started. Must Commit or Rollback before starting new "
            "transaction.");
  EXPECT_TRUE(database->InTransaction());
  database->Commit();
  EXPECT_FALSE(database->InTransaction());
  EXPECT_EQ(log, (Log{"tran start", "tran commit"}));
}

TEST_F(DatabaseTest, DestructionDestroysHoldersAndTheDriverWithoutEventsOrRollback) {
  auto* holder = new TDriverTestDataSet(database.get());
  database->Execute("select 1", nullptr, holder);
  database->StartTransaction();
  database->SetName("dbDestroyed");
  ASSERT_EQ(GlobalDatabaseList().FindDatabase("dbDestroyed"), database.get());
  driver->log = nullptr;
  int disconnects = 0;
  database->BeforeDisconnect = [&](core::TComponent*) { ++disconnects; };
  // Destroying the database runs no disconnect event and removes its registry entry.
  database.reset();  // deletes the holder and the driver
  EXPECT_EQ(disconnects, 0);
  EXPECT_EQ(GlobalDatabaseList().FindDatabase("dbDestroyed"), nullptr);
}

TEST_F(DatabaseTest, DriverBinding) {
  // Attaching passes the pool size; changing the size passes it again.
  EXPECT_EQ(driver->PoolSize(), 5);
  database->SetConnectionPoolSize(2);
  EXPECT_EQ(driver->PoolSize(), 2);
  EXPECT_EQ(driver->Database(), database.get());
  // Binding the driver to another database closes the connected one it served.
  database->Open();
  TcsCustomDatabase other;
  // Binding to the same database keeps it connected; binding to another closes the one it served.
  driver->SetDatabase(database.get());
  EXPECT_TRUE(database->Connected());
  driver->SetDatabase(&other);
  EXPECT_FALSE(database->Connected());
  driver->SetDatabase(nullptr);
}

TEST_F(DatabaseTest, BaseDriverHasNoStoredProcedures) {
  core::TStringList params{"a=1"};
  try {
    // The base driver raises a plain core::Exception, not EDatabaseError, and leaves the parameter
    // list as it was.
    driver->ExecStoredProc("p", params);
    FAIL();
  } catch (const core::EDatabaseError&) {
    FAIL() << "a general error is expected";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), "ExecStoredProc is not implemented in this class");
  }
  EXPECT_EQ(params, (core::TStringList{"a=1"}));
}

TEST_F(DatabaseTest, OnConnectErrorTakesTheErrorAndTheDatasetReportsNoConnection) {
  database->SetReadOnly(true);
  database->Open();
  // With no OnConnectError handler set, the driver's acquire error reaches the caller.
  driver->failAcquire = true;
  TDriverTestDataSet dataset(database.get());
  EXPECT_EQ(MessageOf([&] { database->Execute("select 1", nullptr, &dataset); }),
            "gateway unreachable");
  int calls = 0;
  database->OnConnectError = [&](core::TComponent* sender) {
    EXPECT_EQ(sender, driver);
    ++calls;
  };
  // Once a handler is set, it receives each failure with the driver as sender. AcquireConnection
  // returns null, and Execute raises a general message; the handler runs once for each call.
  EXPECT_EQ(database->AcquireConnection(), nullptr);
  EXPECT_EQ(MessageOf([&] { database->Execute("select 1", nullptr, &dataset); }),
            "Unable to acquire connection from driver");
  EXPECT_EQ(calls, 2);
}

TEST_F(DatabaseTest, WaitCursorOnlyOnTheMainThreadAndOnlyTheOutermostPairActs) {
  TCursor screen = crDefault;
  bool mainThread = true;
  Log cursorLog;
  // The hooks are a getter, a setter that records each change, and the main-thread test.
  SetScreenHooks({[&] { return screen; },
                  [&](TCursor c) {
                    screen = c;
                    cursorLog.push_back(std::to_string(c));
                  },
                  [&] { return mainThread; }});
  database->BeginWaitCursor();
  // The nested Begin changes nothing and the first End restores crDefault, so the pair of calls
  // writes the screen twice in all.
  database->BeginWaitCursor();
  EXPECT_EQ(screen, crSQLWait);
  database->EndWaitCursor();
  EXPECT_EQ(screen, crDefault);
  database->EndWaitCursor();
  EXPECT_EQ(cursorLog.size(), 2u);
  // Another thread, or wait cursors switched off: the screen stays as it is.
  mainThread = false;
  // Off the main thread, or with ShowWaitCursor false, Begin writes nothing. These Begins are
  // never ended.
  database->BeginWaitCursor();
  mainThread = true;
  database->SetShowWaitCursor(false);
  database->BeginWaitCursor();
  EXPECT_EQ(screen, crDefault);
  // A failing connect still restores the cursor.
  database->SetShowWaitCursor(true);
  driver->failConnect = true;
  // A failed Open sets the wait cursor and restores it: two more writes, four in all.
  EXPECT_ANY_THROW(database->Open());
  EXPECT_EQ(screen, crDefault);
  EXPECT_EQ(cursorLog.size(), 4u);
}
