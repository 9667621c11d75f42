// The screen cursor, the main-thread test and the login dialog, installed by the GUI side.
#pragma once

#include <functional>

namespace db {

class TcsCustomDatabase;

// Screen cursor identifiers as the GUI side knows them.
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crSQLWait = -17;

// How the database layer reaches the screen. Without installed hooks (a program without a
// window) no thread counts as the main thread, so the wait cursor steps do nothing.
struct TScreenHooks {
  std::function<TCursor()> GetCursor;
  std::function<void(TCursor)> SetCursor;
  std::function<bool()> IsMainThread;
};

// Installs (or, with empty members, removes) the screen hooks. Meant for start-up.
void SetScreenHooks(TScreenHooks hooks);
// True only when a main-thread test is installed and says so.
bool IsMainThread();
TCursor GetScreenCursor();
void SetScreenCursor(TCursor cursor);

// Shows the login dialog for the database, modally; true when it was closed with OK.
using TLoginDialogHook = std::function<bool(TcsCustomDatabase& database)>;
void SetLoginDialogHook(TLoginDialogHook hook);
// The installed dialog's answer. Without a dialog (a batch program) nobody can answer and nothing
// may wait for a person: the connection goes ahead with the parameters as they stand, as if the
// dialog had been confirmed unchanged.
bool ShowLoginDialog(TcsCustomDatabase& database);

}  // namespace db
