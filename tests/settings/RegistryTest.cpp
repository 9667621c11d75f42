// Tests of the registry kept in files: key paths and value names as a registry has them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/Exceptions.h"
#include "settings/Registry.h"
#include "support/Ports.h"

using settings::TcsRegistry;

namespace {

// Each test gets its own temporary registry folder, removed afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::MakeTempDir("registry"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// The second write names the key and value with other cases yet lands on the same value, replacing
// "5" with "7"; folders keep the case of their first creation.
TEST_F(RegistryTest, KeysAreFoldersAndValuesMatchWithoutRegardToCase) {
  {
    TcsRegistry reg(dir_, "Software\\Kvarnby\\Kvarnby Ekonomi\\Attestbud");
    EXPECT_TRUE(reg.KeyDir("software\\KVARNBY\\kvarnby ekonomi\\attestbud"));
    reg.WriteString("Form2\\Dagar", "Text", "5");
    reg.WriteString("form2\\dagar", "TEXT", "7");
    reg.WriteString("Form2\\Subject", "Text", " line=1 ");
  }
  std::filesystem::path key = dir_ / "Software/Kvarnby/Kvarnby Ekonomi/Attestbud/Form2/Dagar";
  // A key's values live in its ".values" file as name=value lines ending in CR LF.
  std::ifstream in(key / ".values", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Text=7\r\n");

  // The root opened with another case finds the same folders; a missing value or a missing key
  // gives the default.
  TcsRegistry reg(dir_, "SOFTWARE\\Kvarnby\\Kvarnby Ekonomi\\Attestbud");
  EXPECT_EQ(reg.ReadString("Form2\\Subject", "text", "def"), " line=1 ");
  EXPECT_EQ(reg.ReadString("Form2\\Subject", "Missing", "def"), "def");
  EXPECT_EQ(reg.ReadString("Form2\\Missing", "Text", "def"), "def");
}

// '/' becomes %2F, a leading '.' becomes %2E and '%' becomes %25; a value name with '=' and a
// value with CR LF still read back unchanged.
TEST_F(RegistryTest, NamesThatNoFileNameCanHoldAreEscaped) {
  TcsRegistry reg(dir_, "Software\\a/b\\.hidden");
  reg.WriteString("100%", "x=y", "multi\r\nline %");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Software/a%2Fb/%2Ehidden/100%25"));
  EXPECT_EQ(reg.ReadString("100%", "X=Y", "def"), "multi\r\nline %");
}

// A plain file where a folder is needed: reading falls back to the default, while writing throws.
TEST_F(RegistryTest, AKeyThatCannotBeMadeFailsTheWriteButNotTheRead) {
  std::ofstream(dir_ / "file") << "a file where a folder should be";
  TcsRegistry reg(dir_ / "file" / "root", "Software\\C\\F\\N");
  EXPECT_EQ(reg.ReadString("Form2", "Text", "def"), "def");
  EXPECT_THROW(reg.WriteString("Form2", "Text", "v"), core::Exception);
}

}  // namespace
