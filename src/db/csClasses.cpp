// The pool rules on top of the locked list: park, close, trim.
#include "db/csClasses.h"

#include <memory>

namespace db {

TcsConnectionPool::~TcsConnectionPool() {
  CloseAll();
}

bool TcsConnectionPool::Park(core::TcsConnection* c, int limit) {
  std::lock_guard lock(mutex_);
  if (static_cast<int>(items_.size()) >= limit) return false;
  items_.push_back(c);
  return true;
}

void TcsConnectionPool::Release(core::TcsConnection*& c, int limit) {
  if (!c) return;
  // Closing happens outside the lock: it may wait on the network.
  if (!Park(c, limit)) delete c;
  c = nullptr;
}

void TcsConnectionPool::Trim(int limit) {
  if (limit < 0) return;
  std::vector<std::unique_ptr<core::TcsConnection>> closing;
  {
    std::lock_guard lock(mutex_);
    while (static_cast<int>(items_.size()) > limit) {
      closing.emplace_back(items_.back());
      items_.pop_back();
    }
  }
}

}  // namespace db
