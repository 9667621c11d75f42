// Cursor moves over the record cache: Eof/Bof, Prior and Last, filters, one-record caching,
// bookmarks, scroll events and fetch errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MemoryFixture.h"
#include "core/Exceptions.h"

using namespace core;
using namespace dataset;
using testdataset::MemoryFixture;

// Reuses the fixture as it is; each test fills the driver's rows with Numbered before it opens the
// query.
class NavigationTest : public MemoryFixture {};

TEST_F(NavigationTest, WalksBothWaysWithEofAndBof) {
  Numbered(4);
  query->Open();
  EXPECT_TRUE(query->Bof());
  EXPECT_FALSE(query->Eof());
  // Open fetches only the first row. Each later row enters the cache when Next moves past the
  // cached end.
  EXPECT_EQ(query->RecordCount(), 1) << "rows are fetched as the cursor moves";
  std::vector<int> ids;
  // The current row is read before each Next. With 4 rows, ids gets 1..4, and the fourth Next only
  // sets Eof, leaving row 4 current.
  for (; !query->Eof(); query->Next()) ids.push_back(Id());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Id(), 4) << "Eof leaves the last row current";
  EXPECT_EQ(query->RecNo(), 4);
  query->Prior();
  EXPECT_EQ(Id(), 3);
  EXPECT_FALSE(query->Eof());
  query->First();
  EXPECT_TRUE(query->Bof());
  // Prior on the first row does not move; it keeps Bof set and row 1 current.
  query->Prior();
  EXPECT_TRUE(query->Bof());
  EXPECT_EQ(Id(), 1);
}

TEST_F(NavigationTest, LastFetchesTheRestAndStandsOnTheLastRow) {
  Numbered(5);
  query->Open();
  // Last has to fetch every remaining row before it can stand on the final one, so AllRowsFetched
  // is true afterwards.
  query->Last();
  EXPECT_TRUE(query->AllRowsFetched());
  EXPECT_TRUE(query->Eof());
  EXPECT_EQ(Id(), 5);
  EXPECT_EQ(query->RecNo(), 5);
  query->Prior();
  EXPECT_EQ(Id(), 4);
}

TEST_F(NavigationTest, FilterSkipsRejectedRowsBothWays) {
  Numbered(6);
  // The callback reads the candidate row through the dataset and accepts only even IDs. Of six
  // rows, the cursor visits 2, 4 and 6 in both directions.
  query->OnFilterRecord = [](TDataSet* ds, bool& accept) {
    accept = ds->FieldByName("ID")->AsInteger() % 2 == 0;
  };
  query->SetFiltered(true);
  query->Open();
  std::vector<int> ids;
  for (; !query->Eof(); query->Next()) ids.push_back(Id());
  EXPECT_EQ(ids, (std::vector<int>{2, 4, 6}));
  query->Prior();
  EXPECT_EQ(Id(), 4);
  // Rejected rows are still fetched and cached: all six count, though only three are visible.
  EXPECT_EQ(query->RecordCount(), 6) << "the cache holds every fetched row";
  query->SetFiltered(false);
  // Switching the filter off leaves the cursor on the first cached row, ID 1.
  EXPECT_EQ(Id(), 1);
}

TEST_F(NavigationTest, UniDirectionalKeepsOneRecord) {
  Numbered(4);
  // With eoUniDirectional only the current record is kept, so RecNo and RecordCount stay 1 on
  // every row. Prior cannot go back; it only sets Bof.
  query->SetExecuteOptions({eoUniDirectional});
  query->Open();
  std::vector<int> ids;
  for (; !query->Eof(); query->Next()) {
    ids.push_back(Id());
    EXPECT_EQ(query->RecNo(), 1);
    EXPECT_EQ(query->RecordCount(), 1);
  }
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
  query->Prior();
  EXPECT_TRUE(query->Bof());

  query->Close();
  // With eoCacheAll added, Open reads every row at once but keeps just the last, so Last finds ID
  // 4 while RecordCount is still 1.
  query->SetExecuteOptions({eoCacheAll, eoUniDirectional});
  query->Open();
  EXPECT_EQ(query->RecordCount(), 1);
  query->Last();
  EXPECT_EQ(Id(), 4) << "opening read every row and kept the last";
}

TEST_F(NavigationTest, EmptyResultReadsNullWithoutARecord) {
  // Zero rows: the cursor is at Bof and Eof together and has no active buffer. Fields read as null
  // or as the empty string, and RecNo is 0.
  Numbered(0);
  query->SetExecuteOptions({eoCacheAll});
  query->Open();
  EXPECT_EQ(query->RecordCount(), 0);
  EXPECT_TRUE(query->Eof());
  EXPECT_TRUE(query->Bof());
  EXPECT_EQ(query->ActiveRecordBuffer(), nullptr);
  EXPECT_TRUE(query->FieldByName("ID")->IsNull());
  EXPECT_EQ(query->FieldByName("NAME")->AsString(), "");
  EXPECT_EQ(query->RecNo(), 0);
}

TEST_F(NavigationTest, BookmarksFindRowsAndUnknownOnesFail) {
  Numbered(10);
  query->Open();
  // SetRecNo(3) fetches up to row 3. Bookmarks taken there and one row later compare in row order.
  query->SetRecNo(3);
  TBookmark third = query->GetBookmark();
  query->Next();
  TBookmark fourth = query->GetBookmark();
  EXPECT_EQ(query->CompareBookmarks(third, fourth), -1);
  EXPECT_EQ(query->CompareBookmarks(fourth, third), 1);
  EXPECT_EQ(query->CompareBookmarks(third, third), 0);
  // Empty bookmarks compare equal to each other and below any non-empty one.
  EXPECT_EQ(query->CompareBookmarks({}, {}), 0);
  EXPECT_EQ(query->CompareBookmarks({}, third), -1);
  EXPECT_EQ(query->CompareBookmarks(third, {}), 1);
  // These bookmarks are made by hand from the four bytes of an int32_t, holding the values 1 and
  // 256.
  int32_t one = 1, big = 256;
  TBookmark b1(reinterpret_cast<uint8_t*>(&one), reinterpret_cast<uint8_t*>(&one) + 4);
  TBookmark b256(reinterpret_cast<uint8_t*>(&big), reinterpret_cast<uint8_t*>(&big) + 4);
  EXPECT_EQ(query->CompareBookmarks(b1, b256), -1) << "numbers, not bytes, are compared";

  // Going to a bookmark that is already cached fetches nothing more, so AllRowsFetched stays
  // false.
  query->GotoBookmark(third);
  EXPECT_EQ(Id(), 3);
  EXPECT_TRUE(query->BookmarkValid(fourth));
  EXPECT_FALSE(query->AllRowsFetched());

  int32_t missing = 99;
  TBookmark gone(reinterpret_cast<uint8_t*>(&missing), reinterpret_cast<uint8_t*>(&missing) + 4);
  // An unknown bookmark makes GotoBookmark fetch the rest of the result before it raises
  // EDatabaseError.
  EXPECT_THAT([&] { query->GotoBookmark(gone); },
              ::testing::ThrowsMessage<EDatabaseError>("Bookmark not found."));
  EXPECT_TRUE(query->AllRowsFetched()) << "the whole result was searched";
  EXPECT_FALSE(query->BookmarkValid(gone));
  // After Close, no bookmark is valid, not even one taken on a cached row.
  query->Close();
  EXPECT_FALSE(query->BookmarkValid(third));
}

TEST_F(NavigationTest, ScrollEventsSurroundEachMove) {
  Numbered(3);
  query->Open();
  std::vector<std::string> events;
  // The handlers are set after Open, so opening records nothing. Each move runs BeforeScroll on
  // the old row and AfterScroll on the new one.
  query->BeforeScroll = [&](TDataSet* ds) {
    events.push_back("before " + ds->FieldByName("ID")->AsString());
  };
  query->AfterScroll = [&](TDataSet* ds) {
    events.push_back("after " + ds->FieldByName("ID")->AsString());
  };
  query->Next();
  // A jump from row 2 to row 3 counts as one move and gives one before/after pair.
  query->SetRecNo(3);
  EXPECT_EQ(events, (std::vector<std::string>{"before 1", "after 2", "before 2", "after 3"}));
}

TEST_F(NavigationTest, AFetchErrorReachesTheMoveAndKeepsTheRowsBefore) {
  Numbered(5);
  // With FailAtRow = 2, Open and the first Next succeed, and the fetch of the third row throws.
  driver->FailAtRow = 2;
  query->Open();
  query->Next();
  EXPECT_THROW(query->Next(), Exception);
  // The two rows fetched before the failure stay cached, and the cursor stays on ID 2.
  EXPECT_EQ(query->RecordCount(), 2);
  EXPECT_FALSE(query->AllRowsFetched());
  EXPECT_EQ(Id(), 2);
  // -1 switches the failure off. The next Next fetches the row that failed before.
  driver->FailAtRow = -1;
  query->Next();
  EXPECT_EQ(Id(), 3) << "the next move goes on where fetching stopped";
}

TEST_F(NavigationTest, RefreshRunsAgainAndStandsOnTheSameRowNumber) {
  Numbered(6);
  query->Open();
  query->SetRecNo(4);
  // Rows[3] is the current fourth row and column 1 is NAME. The change can only show if Refresh
  // runs the statement again.
  driver->Rows[3][1] = Variant("changed");
  query->Refresh();
  EXPECT_EQ(driver->Statements.size(), 2u);
  EXPECT_EQ(query->RecNo(), 4);
  EXPECT_EQ(query->FieldByName("NAME")->AsString(), "changed");
  // Rows 5 and 6 were never fetched, so the open cursor is closed once before the statement runs
  // again.
  EXPECT_EQ(driver->CloseCursors, 1) << "the half-read result was discarded before the new run";
}
