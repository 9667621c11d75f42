// The screen hooks the window gives the database layer: the wait cursor and the main-thread test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <thread>

#include "app/GuiApplication.h"
#include "db/csHooks.h"
#include "support/QtApp.h"

namespace {

TEST(Form2HooksTest, WaitCursorAndMainThreadReachTheDatabaseLayer) {
  testsupport::QtApp();
  attestbud::InstallScreenHooks();
  EXPECT_TRUE(db::IsMainThread());
  bool otherThread = true;
  std::thread([&] { otherThread = db::IsMainThread(); }).join();
  EXPECT_FALSE(otherThread);

  EXPECT_EQ(db::GetScreenCursor(), db::crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  db::SetScreenCursor(db::crSQLWait);
  EXPECT_EQ(db::GetScreenCursor(), db::crSQLWait);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  db::SetScreenCursor(db::crSQLWait);  // again: still one wait cursor to take back
  db::SetScreenCursor(db::crDefault);
  EXPECT_EQ(db::GetScreenCursor(), db::crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  db::SetScreenHooks({});
}

}  // namespace
