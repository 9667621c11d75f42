// The record layout, the record cache, the blob list and the parameter marker scanner.
#include <gtest/gtest.h>

#include <cstring>

#include "MemoryFixture.h"
#include "dataset/FieldSlots.h"
#include "dataset/csBlobList.h"
#include "dataset/csBuffers.h"
#include "dataset/csParamParser.h"

using namespace core;
using namespace dataset;

// A string slot is one byte longer than its declared size, as are fixed-char and wide-string
// slots. Blob-like types take four bytes, and ftGuid and ftUnknown give 0.
TEST(FieldSlotSize, EachTypeHasItsFixedSize) {
  struct Case {
    TFieldType type;
    int size, expected;
  } cases[] = {
      {ftString, 30, 31},    {ftSmallint, 0, 2},  {ftInteger, 0, 4},    {ftLargeint, 0, 8},
      {ftFloat, 0, 8},       {ftCurrency, 0, 8},  {ftBoolean, 0, 2},    {ftDate, 0, 8},
      {ftTime, 0, 8},        {ftDateTime, 0, 8},  {ftBytes, 16, 16},    {ftBlob, 0, 4},
      {ftMemo, 0, 4},        {ftWord, 0, 2},      {ftAutoInc, 0, 4},    {ftBCD, 0, 34},
      {ftVarBytes, 9, 9},    {ftFixedChar, 5, 6}, {ftWideString, 5, 6}, {ftGraphic, 0, 4},
      {ftTypedBinary, 0, 4}, {ftGuid, 38, 0},     {ftUnknown, 10, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FieldSlotSize(c.type, c.size), c.expected) << FieldTypeName(c.type);
}

class LayoutTest : public testdataset::MemoryFixture {};

// TOT and tot clash when case is ignored, so the third column's definition is named tot2.
TEST_F(LayoutTest, DuplicateColumnNamesTakeTheirPositionAndSlotsFollowEachOther) {
  driver->Columns = {{"TOT", ftInteger},
                     {"AKUTA", ftString, 20},
                     {"tot", ftFloat},
                     {"ID", ftAutoInc},
                     {"MEMO", ftMemo}};
  query->Open();
  ASSERT_EQ(query->FieldDefs().Count(), 5);
  EXPECT_EQ(query->FieldDefs()[2].Name, "tot2");
  EXPECT_NE(query->FindField("tot2"), nullptr);
  // ftAutoInc gives a read-only definition and a read-only field.
  EXPECT_TRUE(query->FieldDefs()[3].ReadOnly) << "an auto-increment column is read-only";
  EXPECT_TRUE(query->FieldByName("ID")->ReadOnly());
  // Each slot is followed by one more byte. The 4-byte integer plus one puts AKUTA at 5, its
  // 21-byte string slot plus one puts tot at 27, the 8-byte float plus one puts ID at 36, and the
  // 4-byte ID plus one puts MEMO at 41.
  const TcsFieldOffsets& o = query->FieldOffsets();
  ASSERT_EQ(o.Count(), 5);
  EXPECT_EQ(o[0], 0);
  EXPECT_EQ(o[1], 5);
  EXPECT_EQ(o[2], 5 + 22);
  EXPECT_EQ(o[3], 27 + 9);
  EXPECT_EQ(o[4], 36 + 5);
  // The 4-byte memo slot plus one gives 46 bytes of data, and the record adds 6 bytes after them.
  EXPECT_EQ(query->RecordDataSize(), 41 + 5);
  EXPECT_EQ(query->RecordSize(), 46 + 6);
}

TEST_F(LayoutTest, CalculatedFieldsGetTheirAreaBeforeTheTrailer) {
  Numbered(2);
  // Because fields are added before Open, the query uses only these and not every driver column.
  query->AddField(std::make_unique<TField>("ID", ftInteger));
  query->AddField(std::make_unique<TField>("DOUBLED", ftInteger, 0, TFieldKind::fkCalculated));
  query->AddField(std::make_unique<TField>("LABEL", ftString, 8, TFieldKind::fkCalculated));
  query->OnCalcFields = [](TDataSet* ds) {
    ds->FieldByName("DOUBLED")->SetAsInteger(ds->FieldByName("ID")->AsInteger() * 2);
    ds->FieldByName("LABEL")->SetAsString("n" + ds->FieldByName("ID")->AsString());
  };
  query->Open();
  // DOUBLED takes 4+1 bytes and LABEL 9+1, so the calculated area is 15 bytes, placed between the
  // data and the 6-byte trailer.
  EXPECT_EQ(query->CalcFieldsSize(), 5 + 10);
  EXPECT_EQ(query->RecordSize(), query->RecordDataSize() + 15 + 6);
  EXPECT_EQ(query->FindField("NAME"), nullptr) << "only the fields the application defined";
  query->Next();
  // The second row has ID 2, so OnCalcFields gives 4 and "n2".
  EXPECT_EQ(query->FieldByName("DOUBLED")->AsInteger(), 4);
  EXPECT_EQ(query->FieldByName("LABEL")->AsString(), "n2");
}

TEST(TcsBuffers, AddressesRecordsFromOneAndZeroFillsOutsideCopies) {
  TcsBuffers b(4, false);
  uint8_t r1[4] = {1, 1, 1, 1}, r2[4] = {2, 2, 2, 2}, r3[4] = {3, 3, 3, 3}, out[4];
  EXPECT_EQ(b.AddRecord(r1), 1);
  EXPECT_EQ(b.AddRecord(r3), 2);
  // Inserting at 2 puts r2 before r3, which gives the order 1, 2, 3.
  b.InsertRecord(2, r2);
  ASSERT_EQ(b.Count(), 3);
  b.CopyRecord(out, 2);
  EXPECT_EQ(out[0], 2);
  b.CopyRecord(out, 3);
  EXPECT_EQ(out[0], 3);
  // Copying a number past the count fills the output with zeros.
  b.CopyRecord(out, 4);
  EXPECT_EQ(std::memcmp(out, "\0\0\0\0", 4), 0);
  b.PutRecord(1, r3);
  EXPECT_EQ(b.Record(1)[0], 3);
  // 0 and numbers past the count are refused; deleting record 1 moves the later records down.
  EXPECT_FALSE(b.DeleteRecord(0));
  EXPECT_FALSE(b.DeleteRecord(4));
  EXPECT_TRUE(b.DeleteRecord(1));
  EXPECT_EQ(b.Count(), 2);
  EXPECT_EQ(b.Record(1)[0], 2);
}

// A unidirectional cache holds one record: each add replaces it and returns 1.
TEST(TcsBuffers, UniDirectionalKeepsOneRecord) {
  TcsBuffers b(2, true);
  uint8_t r1[2] = {1, 1}, r2[2] = {2, 2};
  EXPECT_EQ(b.AddRecord(r1), 1);
  EXPECT_EQ(b.AddRecord(r2), 1);
  EXPECT_EQ(b.Count(), 1);
  EXPECT_EQ(b.Record(1)[0], 2);
}

// Blobs are numbered from 1 and may hold zero bytes; 0 and numbers past the count read as empty
// text.
TEST(TcsBlobList, NumbersItemsFromOneAndReplacesInPlace) {
  TcsBlobList l;
  EXPECT_EQ(l.AddBlob(std::string("a\0b", 3)), 1);
  EXPECT_EQ(l.AddBlob("second"), 2);
  EXPECT_EQ(l.GetBlob(1), std::string("a\0b", 3));
  // Replacing keeps the number, even when the new value is longer.
  l.ReplaceBlob(1, "longer value");
  EXPECT_EQ(l.GetBlob(1), "longer value");
  EXPECT_EQ(l.GetBlob(2), "second");
  EXPECT_EQ(l.GetBlob(0), "");
  EXPECT_EQ(l.GetBlob(3), "") << "a number from another result reads as no value";
}

// A marker is a colon followed by a name; it becomes ? and its name is added to the parameters. A
// doubled colon becomes one colon, and quoted text is left as it is. A double-quoted name may hold
// blanks, and a name ends at a blank, punctuation, a line break or the end of the text.
TEST(ParamMarkers, ScannerCases) {
  struct Case {
    const char* text;
    const char* expected;
    std::vector<std::string> names;
  } cases[] = {
      {"where RFTG=:RFTG and RFDAT=0 ", "where RFTG=? and RFDAT=0 ", {"RFTG"}},
      {"a=:x,b=:y;c=(:z) ", "a=?,b=?;c=(?) ", {"x", "y", "z"}},
      {"select '::' , a::int from t ", "select '::' , a:int from t ", {}},
      {"where a=':x' and \"b:c\"=1 and `d:e`=2 ", "where a=':x' and \"b:c\"=1 and `d:e`=2 ", {}},
      {"where a=:\"my name\" and b=1 ", "where a=? and b=1 ", {"my name"}},
      {"where a=:last", "where a=?", {"last"}},
      {"where a=: and b=1", "where a=? and b=1", {""}},
      // A single quote opened by a double quote still closes the quoted part.
      {"where a=\"x' and b=:p ", "where a=\"x' and b=? ", {"p"}},
      {"a=:x\r\nb", "a=?\r\nb", {"x"}},
  };
  for (const Case& c : cases) {
    // Each case starts with a fresh list, so the names come only from its own text.
    db::TParams params;
    EXPECT_EQ(ParseParamMarkers(c.text, params), c.expected) << c.text;
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i) names.push_back(params[i].Name());
    EXPECT_EQ(names, c.names) << c.text;
  }
}
