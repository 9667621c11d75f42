// A TcsDatabase registered as csDatabase1 on a scripted gateway, and helpers for the replies.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset/csTables.h"
#include "gateway/csDatabase.h"
#include "support/ScriptedPeer.h"

namespace testdataset {

inline const std::string kHello = "S: 200 BROVAKTARE 1.8\r\n";

struct ColumnDef {
  std::string Name, DataType;
  int Size = 0;
};

// The field-definition document as the gateway sends it after "200 " on one line.
inline std::string FieldDefs(const std::vector<ColumnDef>& columns) {
  std::string s = "<?xml version=\"1.0\"?><fielddefs>";
  for (const ColumnDef& c : columns)
    s += "<field><name>" + c.Name + "</name><datatype>" + c.DataType + "</datatype><size>" +
         std::to_string(c.Size) + "</size><precision>0</precision><required>false</required>" +
         "<readonly>false</readonly><origin>T." + c.Name + "</origin></field>";
  return s + "</fielddefs>";
}

// A 200 reply to "get " with these rows.
inline std::string Rows(const std::vector<std::string>& rows) {
  return "S: 200 ok\r\n" + testsupport::RowBlock(rows);
}

inline const std::string kNoMoreRows = "S: 522 no more rows\r\n";

// The database as the settings window sets it up, on the peer's port, and one query on it.
class GatewayFixture {
 public:
  explicit GatewayFixture(unsigned short port) {
    database.SetLoginPrompt(false);
    database.SetRemoteGateway("127.0.0.1");
    database.SetRemoteDatasource("qs36f");
    static_cast<gateway::TcsSocketDriver*>(database.Driver())->SetPort(port);
    database.SetName("csDatabase1");
    query = std::make_unique<dataset::TcsQuery>();
    query->SetDataBaseName("csDatabase1");
  }
  ~GatewayFixture() { query.reset(); }
  gateway::TcsSocketDriver& Driver() {
    return *static_cast<gateway::TcsSocketDriver*>(database.Driver());
  }

  gateway::TcsDatabase database;
  std::unique_ptr<dataset::TcsQuery> query;
};

}  // namespace testdataset
