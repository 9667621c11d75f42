// Tests of the INI file: exact bytes written, values read back as written, case rules, failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "core/Exceptions.h"
#include "settings/IniFile.h"
#include "support/Ports.h"

using settings::TcsIniFile;

namespace {

// Each test works in its own temporary directory, which is deleted afterwards.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeTempDir("inifile");
    file_ = dir_ / "t.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Bytes() const {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Binary mode keeps the bytes exact, so LF-only input reaches the parser untranslated.
  void Put(const std::string& bytes) const { std::ofstream(file_, std::ios::binary) << bytes; }

  std::filesystem::path dir_, file_;
};

TEST_F(IniFileTest, WritesSectionsWithCrLfAndKeepsValuesByteForByte) {
  TcsIniFile ini(file_);
  ini.WriteString("Form2\\Dagar", "Text", "5");
  // Leading and trailing spaces, '=', ';' and a non-ASCII byte are all kept unchanged in the
  // value.
  ini.WriteString("Form2\\Subject", "Text", " a=b; \xF6 ");
  // Section names match without regard to case. This write joins the existing [Form2\Dagar] and
  // keeps its first spelling. Sections are separated by a blank line and every line ends in CR-LF.
  ini.WriteString("form2\\dagar", "Extra", "x");
  EXPECT_EQ(Bytes(),
            "[Form2\\Dagar]\r\nText=5\r\nExtra=x\r\n\r\n[Form2\\Subject]\r\nText= a=b; \xF6 \r\n");

  TcsIniFile again(file_);
  EXPECT_EQ(again.ReadString("FORM2\\SUBJECT", "text", "def"), " a=b; \xF6 ");
  EXPECT_EQ(again.ReadString("Form2\\Dagar", "TEXT", "def"), "5");
}

TEST_F(IniFileTest, ReplacingAValueKeepsTheKeyAsSpelledInTheFile) {
  // The file is LF-only and starts with a comment. Any write rewrites the whole file with CR-LF,
  // keeps the comment, and keeps the key's spelling "checked" while replacing its value.
  Put("; by hand\n[Form2\\Logga]\nchecked=FALSE\n\n[Other]\nk=v\n");
  TcsIniFile ini(file_);
  ini.WriteString("Form2\\Logga", "Checked", "TRUE");
  ini.WriteString("Form2\\Logga", "Tag", "1");
  EXPECT_EQ(Bytes(),
            "; by hand\r\n[Form2\\Logga]\r\nchecked=TRUE\r\nTag=1\r\n\r\n[Other]\r\nk=v\r\n");
}

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  TcsIniFile none(file_);
  EXPECT_EQ(none.ReadString("S", "K", "def"), "def");
  Put("[S]\r\nK=\r\nOther=1\r\n[T]\r\nK=t\r\n");
  TcsIniFile ini(file_);
  // A key that is present with an empty value returns "", not the default.
  EXPECT_EQ(ini.ReadString("S", "K", "def"), "");  // present and empty
  EXPECT_EQ(ini.ReadString("S", "Missing", "def"), "def");
  EXPECT_EQ(ini.ReadString("U", "K", "def"), "def");
  EXPECT_EQ(ini.ReadString("T", "K", "def"), "t");
}

TEST_F(IniFileTest, AWriteThatFailsRaisesAndChangesNothing) {
  // With a directory at the file's path the write must fail. The read afterwards shows that no
  // value was kept in memory either.
  std::filesystem::create_directory(file_);  // a folder where the file should be
  TcsIniFile ini(file_);
  EXPECT_THROW(ini.WriteString("S", "K", "v"), core::Exception);
  EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
}

}  // namespace
