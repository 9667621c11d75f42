// The registry of databases by name.
#include <gtest/gtest.h>

#include "db/csDB.h"

using namespace db;

TEST(Registry, NamingRegistersAndLookupIgnoresCase) {
  TcsCustomDatabase unnamed;
  EXPECT_EQ(GlobalDatabaseList().Count(), 0);
  EXPECT_EQ(unnamed.DataBaseName(), "");

  TcsCustomDatabase first;
  first.SetName("csDatabase1");
  TcsCustomDatabase second;
  second.SetName("csDatabase1");
  EXPECT_EQ(second.DataBaseName(), "csDatabase12");
  EXPECT_EQ(GlobalDatabaseList().FindDatabase("CSDATABASE1"), &first);
  EXPECT_EQ(GlobalDatabaseList().FindDatabase("csdatabase12"), &second);
  EXPECT_EQ(GlobalDatabaseList().FindDatabase("nothere"), nullptr);

  // A later component name does not move a database that has a name.
  first.SetName("other");
  EXPECT_EQ(first.DataBaseName(), "csDatabase1");
}

TEST(Registry, RenameIsRefusedForAnyTakenNameWithoutAnError) {
  TcsCustomDatabase a, b;
  a.SetName("dbA");
  b.SetName("dbB");
  b.SetDataBaseName("DBA");
  EXPECT_EQ(b.DataBaseName(), "dbB");
  b.SetDataBaseName("DBB");  // its own name in other letters is taken too
  EXPECT_EQ(b.DataBaseName(), "dbB");
  b.SetDataBaseName("dbC");
  EXPECT_EQ(b.DataBaseName(), "dbC");
  EXPECT_EQ(GlobalDatabaseList().FindDatabase("dbc"), &b);
  EXPECT_EQ(GlobalDatabaseList().FindDatabase("dbB"), nullptr);
}

TEST(Registry, AnUnregisteredDatabaseRenamedStaysUnknown) {
  TcsCustomDatabase db;
  db.SetDataBaseName("loose");
  EXPECT_EQ(db.DataBaseName(), "loose");
  EXPECT_EQ(GlobalDatabaseList().FindDatabase("loose"), nullptr);
  db.SetName("named");  // has a DataBaseName already: not registered
  EXPECT_EQ(GlobalDatabaseList().FindDatabase("named"), nullptr);
}

TEST(Registry, ADestroyedDatabaseLeavesEveryEntry) {
  {
    TcsCustomDatabase db;
    db.SetName("gone");
    db.SetDataBaseName("");  // its entry now has the empty name
    db.SetName("gone2");     // an empty DataBaseName registers again
    EXPECT_EQ(GlobalDatabaseList().Count(), 2);
  }
  EXPECT_EQ(GlobalDatabaseList().Count(), 0);
}
