// The field-definition document: the tag reader, ReadFieldDefs and the type names.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "gateway/XMLParser.h"

using gateway::FieldTypeFromName;
using gateway::ReadFieldDefs;
using gateway::TODBCFieldList;
using gateway::TXMLParser;

namespace {

// Every document below starts with this declaration and the opening fielddefs tag. Several omit
// the closing tag, and they are still read in full.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<fielddefs>";

// Reads into a fresh list and returns it, so each call starts empty. The tests that check what
// survives an exception call ReadFieldDefs on their own list instead.
TODBCFieldList Read(const std::string& doc) {
  TODBCFieldList defs;
  ReadFieldDefs(doc, defs);
  return defs;
}

}  // namespace

TEST(XMLParser, OneIntegerColumn) {
  auto defs = Read(kHead +
                   "<field><name>ID</name><datatype>int32</datatype><size>4</size></field>"
                   "</fielddefs>");
  ASSERT_EQ(defs.size(), 1u);
  const auto& f = defs[0].Field;
  EXPECT_EQ(defs[0].Key, "ID");
  EXPECT_EQ(f.Name, "ID");
  EXPECT_EQ(FieldTypeFromName(f.DataType), core::ftInteger);
  EXPECT_EQ(f.Size, 4);
  // A child that is missing leaves its default: precision 0, both flags false and an empty origin.
  EXPECT_EQ(f.Precision, 0);
  EXPECT_FALSE(f.Required);
  EXPECT_FALSE(f.ReadOnly);
  EXPECT_EQ(f.Origin, "");
}

TEST(XMLParser, EveryChildInAnyOrderWithAttributesAndLineBreaks) {
  auto defs = Read(kHead +
                   "\r\n <field id=\"1\">\r\n  <origin table=\"T\">T.A B</origin>\r\n"
                   "  <readonly>True</readonly><required>TRUE</required>\r\n"
                   "  <precision>12</precision><size>20</size><datatype>double</datatype>\r\n"
                   "  <label>shown</label><name> A&amp;B </name>\r\n </field>\r\n"
                   " <field><name>second</name></field>\r\n</fielddefs>\r\n");
  // The second field holds only a name, yet it is still a full entry whose key is that name.
  ASSERT_EQ(defs.size(), 2u);
  const auto& f = defs[0].Field;
  EXPECT_EQ(f.Origin, "T.A B");
  EXPECT_TRUE(f.ReadOnly);
  EXPECT_TRUE(f.Required);
  EXPECT_EQ(f.Precision, 12);
  EXPECT_EQ(f.Size, 20);
  EXPECT_EQ(f.DataType, "double");
  EXPECT_EQ(f.Name, " A&amp;B ");  // no entity decoding, no trimming
  // The key is the name text exactly as read, with its blanks and entity included.
  EXPECT_EQ(defs[0].Key, " A&amp;B ");
  EXPECT_EQ(defs[1].Key, "second");
}

TEST(XMLParser, FlagsAndPrecisionTexts) {
  // Flags count as true only for the word true with no blanks, in any case: "True" and "TRUE"
  // pass, while " true" and "1" do not. A precision text that is not a number gives 15, and a
  // negative number is kept.
  struct Case {
    std::string child;
    bool required;
    int precision;
  } cases[] = {
      {"<required>TRUE</required>", true, 0}, {"<required> true</required>", false, 0},
      {"<required>1</required>", false, 0},   {"<precision>x</precision>", false, 15},
      {"<precision></precision>", false, 15}, {"<precision>-3</precision>", false, -3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.child);
    // Each case puts one child inside a field named A, and the document has no closing fielddefs
    // tag.
    auto defs = Read(kHead + "<field><name>A</name>" + k.child + "</field></fielddefs>");
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].Field.Required, k.required);
    EXPECT_EQ(defs[0].Field.Precision, k.precision);
  }
}

TEST(XMLParser, KeyBeforeTheNameIsTheTextAfterTheFieldTag) {
  // Before any name child is read, the key is the raw text between <field> and the next tag,
  // blanks included. The first field therefore gets a key of two spaces and an empty Name.
  auto defs = Read(kHead + "<field>  <size>3</size></field><field> </field></fielddefs>");
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0].Key, "  ");
  EXPECT_EQ(defs[0].Field.Name, "");
  EXPECT_EQ(defs[1].Key, " ");
}

TEST(XMLParser, DocumentEndingInsideAnElementText) {
  // The document stops in the middle of the name text. The reader keeps the text up to the end and
  // still returns the field.
  auto defs = Read("<?xml?><fielddefs><field><name>AB");
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].Field.Name, "AB");
}

TEST(XMLParser, Errors) {
  // A root element other than fielddefs is refused with the ODBC error class.
  EXPECT_THROW(Read("<?xml?><defs><field></field></defs>"), core::EODBCError);
  try {
    // An empty document raises the same class, with the message checked below.
    Read("");
    FAIL();
  } catch (const core::EODBCError& e) {
    EXPECT_STREQ(e.what(), "Unknown fieldefs class");
  }
  TODBCFieldList defs;
  try {
    // A closing tag that does not match its opening tag raises a parse error. The field begun
    // before it stays in defs, as the count after the catch shows.
    ReadFieldDefs(kHead + "<field><name>A</name><size>4</sise></field></fielddefs>", defs);
    FAIL();
  } catch (const core::EXMLParseException& e) {
    EXPECT_STREQ(e.what(), "Malformed request, tag\"size\" has no ending tag:");
  }
  EXPECT_EQ(defs.size(), 1u);
  try {
    // This call first empties defs. It then reads field A and fails converting "4x", and the field
    // whose size failed is already in the list, giving two entries.
    ReadFieldDefs(kHead + "<field><name>A</name></field><field><size>4x</size></field>", defs);
    FAIL();
  } catch (const core::EConvertError& e) {
    EXPECT_STREQ(e.what(), "'4x' is not a valid integer value");
  }
  ASSERT_EQ(defs.size(), 2u);  // what was read before the error stays
  EXPECT_EQ(defs[0].Field.Name, "A");
}

TEST(XMLParser, ReadingReplacesEarlierDefinitions) {
  TODBCFieldList defs;
  // The first document ends without a closing fielddefs tag and is read fully. The second call
  // then discards both of its entries.
  ReadFieldDefs(kHead + "<field><name>A</name></field><field><name>B</name></field>", defs);
  ReadFieldDefs(kHead + "<field><name>C</name></field></fielddefs>", defs);
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].Key, "C");
}

TEST(XMLParser, TagReaderSteps) {
  // The input holds a comment, a hyphenated name with an attribute, self-closing tags with and
  // without a blank, and text containing a bare ampersand.
  TXMLParser p("<!-- --><a-b attr=\"1\"/><c>text & more<d /><e/>");
  EXPECT_FALSE(p.Eof());
  EXPECT_EQ(p.NextTag(), "a");  // "-" ends a name; the rest is skipped to ">"
  EXPECT_TRUE(p.SelfClosing());
  EXPECT_EQ(p.ReadText(), "");
  EXPECT_EQ(p.NextTag(), "c");
  EXPECT_FALSE(p.SelfClosing());
  EXPECT_EQ(p.ReadText(), "text & more");
  // The search finds "d" when asked for "D", so it ignores case. It stops on that tag, so Eof
  // stays false.
  p.FindTag("D");
  EXPECT_FALSE(p.Eof());
  EXPECT_TRUE(p.SelfClosing());
  EXPECT_EQ(p.NextTag(), "e/");  // "/" is a name character
  EXPECT_FALSE(p.Eof());
  // A tag that never comes drives the reader to the end of the input.
  p.FindTag("missing");
  EXPECT_TRUE(p.Eof());
  EXPECT_TRUE(TXMLParser("").Eof());
}

TEST(XMLParser, TypeNames) {
  struct Case {
    const char* name;
    core::TFieldType type;
  } cases[] = {
      {"string", core::ftString},     {"memo", core::ftMemo},       {"int16", core::ftSmallint},
      {"int32", core::ftInteger},     {"int64", core::ftLargeint},  {"double", core::ftFloat},
      {"currency", core::ftCurrency}, {"date", core::ftDate},       {"time", core::ftTime},
      {"datetime", core::ftDateTime}, {"boolean", core::ftBoolean}, {"bytes", core::ftBytes},
      {"blob", core::ftBlob},         {"Int32", core::ftString},    {"", core::ftString},
      {"decimal", core::ftString},
  };
  // Names are matched case-sensitively, so "Int32" is not int32. Any unknown or empty name falls
  // back to ftString.
  for (const Case& k : cases) EXPECT_EQ(FieldTypeFromName(k.name), k.type) << k.name;
}
