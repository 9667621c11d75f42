// TcsConnection: the unit that an SQL driver creates, lends, parks and closes.
#pragma once

namespace core {

// The database layer and the datasets only hold, pass back and test connections for null;
// the concrete driver alone knows what a connection is (the gateway client derives from this).
// Destroying a connection closes it.
class TcsConnection {
 public:
  virtual ~TcsConnection() = default;
};

}  // namespace core
