// Field values by state: typed reads, writes and their refusals, old values, TrimAllStrings,
// validation, and memo and blob values through blob streams.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MemoryFixture.h"
#include "core/Exceptions.h"
#include "core/Regional.h"
#include "dataset/ErrorHook.h"

using namespace core;
using namespace dataset;
using testdataset::MemoryFixture;

// Each test gets a query over the memory driver with nine columns and two rows. The first row
// fills every column, and the second holds nulls everywhere except ID, which is 2.
class FieldValuesTest : public MemoryFixture {
 protected:
  void SetUp() override {
    // Dates are written as day.month.year and times with colons, so AsString results such as
    // "11.09.2008" below depend on these settings; TearDown puts the defaults back for later
    // tests.
    SetFormatSettings({"dd.mm.yyyy", "hh:nn:ss", '.', ':'});
    // The fourth member of a Column is ReadOnly, so ID refuses writes. NAME holds 10 characters,
    // which is why the 23-character value in the first row reads back as "a name tha".
    driver->Columns = {{"ID", ftInteger, 0, true}, {"NAME", ftString, 10}, {"BIG", ftLargeint},
                       {"AMOUNT", ftFloat},        {"OK", ftBoolean},      {"DAY", ftDate},
                       {"STAMP", ftDateTime},      {"NOTE", ftMemo},       {"DATA", ftBlob}};
    TDateTime day = EncodeDate(2008, 9, 11);
    // A date-time is the day count plus the fraction of the day, so adding the two values gives
    // 13.11.2017 08:05:09.
    TDateTime stamp{EncodeDate(2017, 11, 13).Value + EncodeTime(8, 5, 9, 0).Value};
    // BIG uses 2^40 so that the value needs more than 32 bits. DATA is built with an explicit
    // length of 2 so the zero byte stays part of the value instead of ending the literal.
    driver->Rows = {
        {Variant(1), Variant("a name that is too long"), Variant(int64_t(1) << 40), Variant(2.5),
         Variant(true), Variant(day), Variant(stamp), Variant("line 1\r\nline 2"),
         Variant(std::string("\x00\xff", 2))},
        {Variant(2), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(),
         Variant()},
    };
  }
  void TearDown() override { ResetFormatSettings(); }
  TField* F(const char* name) { return query->FieldByName(name); }
};

TEST_F(FieldValuesTest, TypedReadsOfEachSlot) {
  query->Open();
  // The driver stores all 23 characters and the slot keeps the first 10; the lower-case name also
  // shows that field lookup ignores case.
  EXPECT_EQ(F("name")->AsString(), "a name tha") << "a longer value is cut to the size";
  EXPECT_EQ(F("BIG")->AsLargeInt(), int64_t(1) << 40);
  EXPECT_EQ(F("AMOUNT")->AsFloat(), 2.5);
  EXPECT_EQ(F("AMOUNT")->AsString(), "2.5");
  EXPECT_TRUE(F("OK")->AsBoolean());
  // A boolean reads as the text "True".
  EXPECT_EQ(F("OK")->AsString(), "True");
  EXPECT_EQ(F("DAY")->AsString(), "11.09.2008");
  EXPECT_EQ(F("DAY")->AsDateTime(), EncodeDate(2008, 9, 11));
  EXPECT_EQ(F("STAMP")->AsString(), "13.11.2017 08:05:09");
  EXPECT_EQ(F("NOTE")->AsString(), "line 1\r\nline 2");
  EXPECT_EQ(F("DATA")->Value(), Variant(Bytes{0x00, 0xff}));
  EXPECT_EQ(F("ID")->Value(), Variant(1));
  EXPECT_EQ(F("ID")->AsString(), "1");
}

// The driver writes eight junk bytes into each null field before its null mark, so these reads
// show that the mark decides, not the bytes.
TEST_F(FieldValuesTest, NullFieldsReadNullWhateverTheirBytes) {
  query->Open();
  query->Next();
  // ID is left out because the second row's ID is 2, not null.
  for (const char* name : {"NAME", "BIG", "AMOUNT", "OK", "DAY", "STAMP", "NOTE", "DATA"}) {
    EXPECT_TRUE(F(name)->IsNull()) << name;
    EXPECT_TRUE(F(name)->Value().IsNull()) << name;
  }
  // A null string field reads as empty text and a null number as 0.
  EXPECT_EQ(F("NAME")->AsString(), "");
  EXPECT_EQ(F("BIG")->AsInteger(), 0);
}

TEST_F(FieldValuesTest, WritesOutsideEditingAndToReadOnlyFieldsAreRefused) {
  // The name set here becomes the prefix of each error message, as in "q: ...".
  query->SetName("q");
  query->Open();
  EXPECT_THAT([&] { F("NAME")->SetAsString("x"); },
              ::testing::ThrowsMessage<EDatabaseError>("q: Dataset not in edit mode."));
  query->Edit();
  EXPECT_THAT([&] { F("ID")->SetAsInteger(5); },
              ::testing::ThrowsMessage<EDatabaseError>("q: Field 'ID' is read-only"));
  EXPECT_EQ(F("ID")->AsInteger(), 1) << "the record is unchanged";
}

TEST_F(FieldValuesTest, EditBufferHoldsNewValuesAndTheCacheTheOldOnes) {
  query->Open();
  query->Edit();
  // Writes go to the edit buffer while OldValue still reads the cached record, so after two writes
  // OldValue is the cached text, not "first".
  F("BIG")->Clear();
  F("NAME")->SetAsString("first");
  F("NAME")->SetAsString("second");
  EXPECT_TRUE(F("BIG")->IsNull());
  EXPECT_EQ(F("BIG")->OldValue(), Variant(int64_t(1) << 40));
  EXPECT_EQ(F("NAME")->AsString(), "second");
  EXPECT_EQ(F("NAME")->OldValue(), Variant("a name tha"));
  EXPECT_TRUE(query->Modified());
  // Cancel drops the edit buffer and the cached values come back.
  query->Cancel();
  EXPECT_EQ(query->State(), TDataSetState::Browse);
  EXPECT_EQ(F("BIG")->AsLargeInt(), int64_t(1) << 40);
  EXPECT_EQ(F("NAME")->AsString(), "a name tha");
}

// Only blanks at the end are cut, and tab, CR and LF count among them. Leading blanks stay, and
// nothing is cut without the option.
TEST_F(FieldValuesTest, TrimAllStringsCutsOnlyTrailingBlanksOnWrite) {
  struct Case {
    bool trim;
    const char* written;
    const char* stored;
  } cases[] = {{true, "abc  ", "abc"},
               {true, "  abc", "  abc"},
               {true, "ab\t\r\n", "ab"},
               {false, "abc  ", "abc  "}};
  query->Open();
  for (const Case& c : cases) {
    // The option is read at write time, so setting it before each Edit lets one open query try
    // both settings.
    query->SetQueryOptions(c.trim ? TcsQueryOptions{TrimAllStrings} : TcsQueryOptions{});
    query->Edit();
    F("NAME")->SetAsString(c.written);
    EXPECT_EQ(F("NAME")->AsString(), c.stored) << c.written;
    // Cancel restores the stored name, so each case starts from the same record.
    query->Cancel();
  }
}

TEST_F(FieldValuesTest, ValidationSeesTheNewValueAndCanStopTheWrite) {
  query->Open();
  std::vector<std::string> seen, changed;
  // OnValidate runs with the new value already readable, before the write is kept; throwing from
  // it stops the write.
  F("NAME")->OnValidate = [&](TField* f) {
    seen.push_back(f->AsString());
    if (f->AsString() == "bad") throw EDatabaseError("rejected");
  };
  // OnChange runs only for writes that passed validation, so "bad" never reaches it.
  F("NAME")->OnChange = [&](TField* f) { changed.push_back(f->AsString()); };
  query->Edit();
  F("NAME")->SetAsString("good");
  EXPECT_THROW(F("NAME")->SetAsString("bad"), EDatabaseError);
  EXPECT_EQ(seen, (std::vector<std::string>{"good", "bad"}));
  EXPECT_EQ(changed, (std::vector<std::string>{"good"}));
  EXPECT_EQ(F("NAME")->AsString(), "good");
}

TEST_F(FieldValuesTest, MemoThroughBlobStreams) {
  query->Open();
  {
    // The stream lives only inside the braces, and each block below ends by destroying its stream.
    auto read = query->CreateBlobStream(F("NOTE"), TBlobStreamMode::bmRead);
    EXPECT_EQ(read->ReadString(), "line 1\r\nline 2");
  }
  query->Edit();
  {
    // A write-mode stream collects what is written and stores it in the field only when it is
    // destroyed, so the check inside the block still sees the old memo.
    auto write = query->CreateBlobStream(F("NOTE"), TBlobStreamMode::bmWrite);
    write->WriteString("new ");
    write->WriteString("text");
    EXPECT_EQ(F("NOTE")->AsString(), "line 1\r\nline 2") << "stored when the stream goes";
  }
  EXPECT_EQ(F("NOTE")->AsString(), "new text");
  EXPECT_TRUE(query->BlobModified(F("NOTE")));
  {
    // A read-write stream opened here reports size 0, and what it writes does not reach the field,
    // as the next check shows.
    auto readWrite = query->CreateBlobStream(F("NOTE"), TBlobStreamMode::bmReadWrite);
    EXPECT_EQ(readWrite->Size(), 0);
    readWrite->WriteString("ignored");
  }
  EXPECT_EQ(F("NOTE")->AsString(), "new text");
  query->CreateBlobStream(F("NOTE"), TBlobStreamMode::bmWrite).reset();
  EXPECT_TRUE(F("NOTE")->IsNull()) << "an empty write-mode stream stores null";
  query->Cancel();
  // Moves to the second row, where DATA and NOTE are null.
  query->Next();
  query->Edit();
  F("DATA")->SetValue(Variant(Bytes{1, 0, 2}));
  EXPECT_EQ(F("DATA")->Value(), Variant(Bytes{1, 0, 2}));
  EXPECT_EQ(F("NOTE")->AsString(), "") << "a row whose memo was never written";
}

TEST_F(FieldValuesTest, WriteStreamsNeedAnEditOnAWritableField) {
  query->SetName("csQuery1");
  // Columns[7] is NOTE. The driver reads Columns when the query opens, so the flag must be set
  // before Open.
  driver->Columns[7].ReadOnly = true;
  query->Open();
  // DATA is writable, so the only refusal here comes from the browse state.
  EXPECT_THAT([&] { query->CreateBlobStream(F("DATA"), TBlobStreamMode::bmWrite); },
              ::testing::ThrowsMessage<EDatabaseError>("csQuery1: Dataset not in edit mode."));
  query->Edit();
  EXPECT_THAT([&] { query->CreateBlobStream(F("NOTE"), TBlobStreamMode::bmWrite); },
              ::testing::ThrowsMessage<EDatabaseError>("csQuery1: Field 'NOTE' is read-only"));
}

TEST_F(FieldValuesTest, AnErrorWhileStoringAStreamIsReportedNotThrown) {
  std::vector<std::string> reported;
  // The stream stores its value when it is destroyed, so the exception from OnValidate goes to
  // this handler instead of leaving the destructor. The handler is removed afterwards so later
  // tests see none.
  SetApplicationErrorHandler([&](const std::exception& e) { reported.push_back(e.what()); });
  query->Open();
  query->Edit();
  F("NOTE")->OnValidate = [](TField*) { throw EDatabaseError("no memos today"); };
  {
    auto write = query->CreateBlobStream(F("NOTE"), TBlobStreamMode::bmWrite);
    write->WriteString("x");
  }
  SetApplicationErrorHandler(nullptr);
  EXPECT_EQ(reported, (std::vector<std::string>{"no memos today"}));
  // The refused store leaves the old memo in place.
  EXPECT_EQ(F("NOTE")->AsString(), "line 1\r\nline 2");
}
