// The parameter collection: names without regard to case, shared values, typed setters, copies.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "db/csParams.h"

using namespace db;

TEST(Params, EntriesOfOneNameShareTypeValueAndBoundFlag) {
  TParams params;
  // Entries whose names differ only in case share type, value and bound flag; the entry between
  // them stays independent.
  TParam& a = params.AddParam("RFTG");
  params.AddParam("MSLUT");
  TParam& c = params.AddParam("rftg");
  EXPECT_EQ(params.Count(), 3);
  EXPECT_FALSE(c.Bound());
  EXPECT_TRUE(c.IsNull());
  params.ParamByName("Rftg").SetAsString("002");
  EXPECT_EQ(c.AsString(), "002");
  EXPECT_EQ(c.DataType(), core::ftString);
  EXPECT_TRUE(c.Bound());
  EXPECT_TRUE(params[1].IsNull());
  c.SetAsInteger(7);
  EXPECT_EQ(a.AsInteger(), 7);
  EXPECT_EQ(a.DataType(), core::ftInteger);
  // Clear empties the shared value but keeps its type.
  a.Clear();
  EXPECT_TRUE(c.IsNull());
  EXPECT_EQ(c.DataType(), core::ftInteger);
}

TEST(Params, TextKeepsFixedCharAndOtherwiseMakesString) {
  TParams params;
  // SetAsString keeps ftFixedChar and turns any other type into ftString. Reading as a number
  // converts the text and raises EConvertError when it does not parse.
  TParam& p = params.AddParam("p", core::ftFixedChar);
  p.SetAsString("ab");
  EXPECT_EQ(p.DataType(), core::ftFixedChar);
  p.SetDataType(core::ftInteger);
  p.SetAsString("12");
  EXPECT_EQ(p.DataType(), core::ftString);
  EXPECT_EQ(p.AsInteger(), 12);
  EXPECT_DOUBLE_EQ(p.AsFloat(), 12.0);
  p.SetAsString("x");
  EXPECT_THROW(p.AsInteger(), core::EConvertError);
}

TEST(Params, LookupErrors) {
  TParams params;
  params.AddParam("a");
  EXPECT_EQ(params.FindParam("B"), nullptr);
  try {
    params.ParamByName("B");
    FAIL();
  } catch (const core::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'B' not found");
  }
  try {
    // An index past the end raises core::Exception naming the index.
    params[1];
    FAIL();
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (1)");
  }
}

TEST(Params, CopiesKeepSharingWithinAndShareNothingAcross) {
  TParams src;
  src.AddParam("a").SetAsInteger(1);
  src.AddParam("b", core::ftDate);
  src.AddParam("A");
  // A copy links its own same-name entries, a and A, but shares no value with the source.
  TParams copy = src;
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy[2].AsInteger(), 1);
  EXPECT_EQ(copy[1].DataType(), core::ftDate);
  copy[0].SetAsInteger(5);
  EXPECT_EQ(copy[2].AsInteger(), 5);
  EXPECT_EQ(src[0].AsInteger(), 1);
}
