// The notification query through the client stack on MariaDB (a private server) and on SQLite,
// both behind brovaktare with the same sample data: the same approvers with the same counts.
#include <gmock/gmock.h>

#include <algorithm>

#include "ClientFixture.h"
#include "support/BrovaktareServer.h"
#include "support/MariaDbServer.h"

namespace brovaktare_test {
namespace {

using testing::ElementsAre;

TEST(ClientStackMariaDbTest, TheNotificationQueryGivesTheSameRowsOnMariaDbAndSqlite) {
  testsupport::MariaDbServer maria;
  testsupport::BrovaktareServer gateway(
      {.ExtraDataSources = {{"ERP", maria.CreateDatabase("erp")}}});
  gateway.CreateSample("ERP");
  Client onMaria(gateway.Port(), "ERP");
  Client onSqlite(gateway.Port(), "QS36F");

  auto expected = RunNotificationQuery(*onSqlite.query, "002", 5);
  EXPECT_THAT(expected, ElementsAre("anna@example.test 4/2/1", "bertil@example.test 2/0/2",
                                    "cecilia@example.test 2/0/0"));
  auto rows = RunNotificationQuery(*onMaria.query, "002", 5);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, expected);
  for (const char* company : {"001", "002", "0'2"}) {
    for (int days : {0, 30}) {
      auto a = RunNotificationQuery(*onSqlite.query, company, days);
      auto b = RunNotificationQuery(*onMaria.query, company, days);
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(b, a) << company << " " << days;
    }
  }
}

}  // namespace
}  // namespace brovaktare_test
