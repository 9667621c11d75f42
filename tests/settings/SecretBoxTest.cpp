// Tests of the protected form of secrets: round trip, another user's key, damage, the key file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "settings/SecretBox.h"
#include "support/Ports.h"

namespace {

// Each test starts with its own XDG_CONFIG_HOME, where the key is kept; every folder used is
// remembered so that TearDown removes them all.
class SecretBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { UseConfigDir(testsupport::MakeTempDir("secret-user1")); }
  void TearDown() override {
    for (auto& d : dirs_) std::filesystem::remove_all(d);
  }
  void UseConfigDir(const std::filesystem::path& dir) {
    dirs_.push_back(dir);
    // Changes the environment of the whole test process; the next SetUp sets it again.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  // Always the first user's key file, even after a second folder is in use.
  std::filesystem::path KeyFile() const { return dirs_.front() / "attestbud" / "secret.key"; }
  std::vector<std::filesystem::path> dirs_;
};

// The sealed text must not contain the plain text, two seals of the same text must differ, the
// empty text must round-trip, and the key file must be created with mode 0600.
TEST_F(SecretBoxTest, ProtectedValueOpensForTheSameUserAndHidesThePlainText) {
  std::string sealed = settings::ProtectSecret("hemligt \xE5\xE4\xF6");
  EXPECT_TRUE(settings::IsProtectedSecret(sealed));
  EXPECT_EQ(sealed.find("hemligt"), std::string::npos);
  EXPECT_NE(settings::ProtectSecret("hemligt \xE5\xE4\xF6"), sealed);  // a fresh nonce each time
  EXPECT_EQ(settings::UnprotectSecret(sealed), "hemligt \xE5\xE4\xF6");
  EXPECT_EQ(settings::UnprotectSecret(settings::ProtectSecret("")), "");

  struct stat st {};
  ASSERT_EQ(stat(KeyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SecretBoxTest, ValueOfAnotherUserOrDamagedDoesNotOpen) {
  std::string sealed = settings::ProtectSecret("pw");
  std::string damaged = sealed;
  // Replaces the middle character with one that surely differs from it ('A' becomes 'B', anything
  // else becomes 'A').
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_EQ(settings::UnprotectSecret(damaged), std::nullopt);
  EXPECT_EQ(settings::UnprotectSecret(sealed.substr(0, 20)), std::nullopt);
  EXPECT_EQ(settings::UnprotectSecret(std::string(settings::kProtectedPrefix) + "!!"),
            std::nullopt);
  EXPECT_EQ(settings::UnprotectSecret("pw"), std::nullopt);  // not protected at all

  // A second user: without a key file of its own the first user's seal does not open, and its own
  // new key does not open it either.
  UseConfigDir(testsupport::MakeTempDir("secret-user2"));
  EXPECT_EQ(settings::UnprotectSecret(sealed), std::nullopt);  // no key file of this user yet
  settings::ProtectSecret("other");                            // makes one of its own
  EXPECT_EQ(settings::UnprotectSecret(sealed), std::nullopt);
}

// A key file readable by group or others (0644) is refused; back at 0600 the same seal opens, so
// the key file's contents were left unchanged.
TEST_F(SecretBoxTest, KeyFileThatOthersCanReadIsNotUsed) {
  std::string sealed = settings::ProtectSecret("pw");
  chmod(KeyFile().c_str(), 0644);
  EXPECT_EQ(settings::UnprotectSecret(sealed), std::nullopt);
  chmod(KeyFile().c_str(), 0600);
  EXPECT_EQ(settings::UnprotectSecret(sealed), "pw");
}

}  // namespace
