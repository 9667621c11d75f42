// The application's general error report.
#include "dataset/ErrorHook.h"

#include <cstdio>
#include <mutex>

#include "core/Exceptions.h"

namespace dataset {

namespace {
std::mutex mutex;
std::function<void(const std::exception&)> handler;
}  // namespace

void SetApplicationErrorHandler(std::function<void(const std::exception&)> h) {
  std::lock_guard lock(mutex);
  handler = std::move(h);
}

void HandleApplicationError(const std::exception& e) {
  // The silent abort, including its subclasses, is dropped without any report.
  if (dynamic_cast<const core::EAbort*>(&e)) return;
  std::function<void(const std::exception&)> h;
  {
    std::lock_guard lock(mutex);
    // The handler is copied under the lock and called outside it, so a handler that installs
    // another one does not deadlock and a concurrent replacement cannot destroy it mid-call.
    h = handler;
  }
  if (h)
    h(e);
  else
    std::fprintf(stderr, "%s\n", e.what());
}

}  // namespace dataset
