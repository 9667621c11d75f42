// A test suite's own brovaktare on the SQLite sample, started once for the suite.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "RawClient.h"
#include "support/BrovaktareServer.h"

namespace brovaktare_test {

class ServerFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testsupport::BrovaktareServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  // A new connection with the sample data source open.
  static std::unique_ptr<RawClient> Connect() {
    auto c = std::make_unique<RawClient>(server_->Port());
    c->Open(testsupport::BrovaktareServer::DataSource);
    return c;
  }

  static inline std::unique_ptr<testsupport::BrovaktareServer> server_;
};

}  // namespace brovaktare_test
