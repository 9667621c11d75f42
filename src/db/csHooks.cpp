// The installed screen and login hooks, read under a lock so that any thread may use them.
#include "db/csHooks.h"

#include <mutex>

namespace db {

namespace {

// Function-local statics create the mutex and both hook objects on first use, whatever the order
// of static initialisation.
std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}
TScreenHooks& ScreenHooks() {
  static TScreenHooks h;
  return h;
}
TLoginDialogHook& LoginHook() {
  static TLoginDialogHook h;
  return h;
}

template <class T>
T Copy(const T& hook) {
  // The hook is copied under the lock and called after the lock is released, so a hook may itself
  // call SetScreenHooks or SetLoginDialogHook without deadlocking on the non-recursive mutex.
  std::lock_guard lock(HookMutex());
  return hook;
}

}  // namespace

void SetScreenHooks(TScreenHooks hooks) {
  std::lock_guard lock(HookMutex());
  ScreenHooks() = std::move(hooks);
}

bool IsMainThread() {
  auto f = Copy(ScreenHooks().IsMainThread);
  return f && f();
}

TCursor GetScreenCursor() {
  auto f = Copy(ScreenHooks().GetCursor);
  return f ? f() : crDefault;
}

void SetScreenCursor(TCursor cursor) {
  if (auto f = Copy(ScreenHooks().SetCursor)) f(cursor);
}

void SetLoginDialogHook(TLoginDialogHook hook) {
  std::lock_guard lock(HookMutex());
  LoginHook() = std::move(hook);
}

bool ShowLoginDialog(TcsCustomDatabase& database) {
  auto f = Copy(LoginHook());
  return f ? f(database) : true;
}

}  // namespace db
