// TcsThreadList, a locked list of object references, and TcsConnectionPool, the parked connections.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/Connection.h"

namespace db {

// A list of references guarded by its own lock, which the holding thread may take again. An item
// appears at most once. Destroying the list leaves the items alone.
template <class T>
class TcsThreadList {
 public:
  TcsThreadList() = default;
  virtual ~TcsThreadList() = default;
  TcsThreadList(const TcsThreadList&) = delete;
  TcsThreadList& operator=(const TcsThreadList&) = delete;

  // Appends the item unless it is in the list already.
  void Add(T* item) {
    std::lock_guard lock(mutex_);
    if (std::find(items_.begin(), items_.end(), item) == items_.end()) items_.push_back(item);
  }
  // Removes the first occurrence.
  void Remove(T* item) {
    std::lock_guard lock(mutex_);
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) items_.erase(it);
  }
  bool Contains(T* item) const {
    std::lock_guard lock(mutex_);
    return std::find(items_.begin(), items_.end(), item) != items_.end();
  }
  int Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(items_.size());
  }
  // Takes the first (last) item out; null when the list is empty.
  T* PopFirst() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return nullptr;
    T* item = items_.front();
    items_.erase(items_.begin());
    return item;
  }
  T* PopLast() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return nullptr;
    T* item = items_.back();
    items_.pop_back();
    return item;
  }
  // Takes the lock and gives the items; every LockList needs its UnlockList.
  std::vector<T*>& LockList() {
    mutex_.lock();
    return items_;
  }
  void UnlockList() { mutex_.unlock(); }

 protected:
  mutable std::recursive_mutex mutex_;
  std::vector<T*> items_;
};

// The connections that a driver keeps for reuse, parked longest first. The pool owns them: a
// connection leaves it only by being taken or closed (destroyed).
class TcsConnectionPool : public TcsThreadList<core::TcsConnection> {
 public:
  // Closes whatever is still parked.
  ~TcsConnectionPool() override;

  // The connection parked longest, taken out of the pool; null when none is parked.
  core::TcsConnection* Take() { return PopFirst(); }
  // In one locked step: parks C at the end when fewer than `limit` are parked. False when the
  // pool is full; the caller still owns C then.
  bool Park(core::TcsConnection* c, int limit);
  // Parks C or, when the pool is full, closes it; C becomes null. A null C is left alone.
  void Release(core::TcsConnection*& c, int limit);
  // Closes the connections parked last until at most `limit` remain (a negative limit keeps all).
  void Trim(int limit);
  void CloseAll() { Trim(0); }
};

}  // namespace db
