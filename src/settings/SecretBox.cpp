// libsodium secretbox over a per-user key file and the machine id: a value copied to another
// account or machine, or changed in any byte, no longer opens.
#include "settings/SecretBox.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <vector>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "settings/IniFile.h"
#include "settings/XdgPaths.h"

namespace settings {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

std::filesystem::path KeyFile() {
  // There is one key file per user, under the user configuration folder.
  return UserConfigDir() / "attestbud" / "secret.key";
}

void InitSodium() {
  // sodium_init returns 0 on first success and 1 when already initialized, so it can run before
  // every use; only a negative result is a failure.
  if (sodium_init() < 0) throw core::Exception("The secret protection could not be started");
}

std::optional<std::string> MachineId() {
  // The first file with non-blank content wins. Without a machine id no sealing key exists, so
  // nothing can be sealed or opened.
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::string id = core::Trim(ReadFileText(file));
    if (!id.empty()) return id;
  }
  return std::nullopt;
}

// Reads the user's key file; refused unless it is a regular file of this user that nobody
// else can read.
std::optional<Key> ReadKeyFile() {
  // O_NOFOLLOW makes a symbolic link at the key path fail to open.
  int fd = open(KeyFile().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Key key;
  struct stat st {};
  // The checks stop at the first failure. The owner must be the effective user, the mode must have
  // no group or other bits (mask 077), and the size must equal the key length exactly, so a
  // shorter or longer file is refused.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(key.size()) &&
            read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  close(fd);
  if (!ok) {
    // The buffer is wiped on every refused read, whether or not it was partly filled.
    sodium_memzero(key.data(), key.size());
    return std::nullopt;
  }
  return key;
}

// Makes a new random key file (0600 in a 0700 folder); a key file made meanwhile by another
// process wins.
std::optional<Key> CreateKeyFile() {
  std::filesystem::path file = KeyFile();
  std::error_code ec;
  if (!std::filesystem::exists(file.parent_path(), ec)) {
    std::filesystem::create_directories(file.parent_path(), ec);
    // The mode is set only when the folder was just made; an existing folder keeps its own mode.
    chmod(file.parent_path().c_str(), 0700);
  }
  // O_EXCL fails when the file already exists. The existing file is then read instead, so two
  // racing processes end up with the same key.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ReadKeyFile();
  Key key;
  randombytes_buf(key.data(), key.size());
  bool ok = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  // fsync runs even when the write failed; either failure removes the half-made file.
  ok = (fsync(fd) == 0) && ok;
  close(fd);
  if (!ok) {
    unlink(file.c_str());
    sodium_memzero(key.data(), key.size());
    return std::nullopt;
  }
  return key;
}

// The sealing key: the user's key file hashed with the machine id.
std::optional<Key> SealingKey(bool create) {
  std::optional<std::string> machine = MachineId();
  if (!machine) return std::nullopt;
  std::optional<Key> userKey = ReadKeyFile();
  // Only sealing creates a key file, never opening, so without a key file every protected value is
  // unreadable.
  if (!userKey && create) userKey = CreateKeyFile();
  if (!userKey) return std::nullopt;
  std::string context = "attestbud secret v1\n" + *machine;
  Key key;
  // A keyed BLAKE2b hash: the user key is the hash key and the context text with the machine id is
  // the message. Another machine id therefore gives another sealing key from the same file.
  crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(context.data()),
                     context.size(), userKey->data(), userKey->size());
  sodium_memzero(userKey->data(), userKey->size());
  return key;
}

}  // namespace

bool IsProtectedSecret(std::string_view stored) {
  return stored.substr(0, kProtectedPrefix.size()) == kProtectedPrefix;
}

std::string ProtectSecret(std::string_view plain) {
  InitSodium();
  std::optional<Key> key = SealingKey(true);
  if (!key)
    throw core::Exception("No protection key could be made in " +
                          core::Utf8ToCp1252(KeyFile().string()));
  // The layout is a random nonce followed by the MAC and ciphertext that crypto_secretbox_easy
  // writes in place, so the box holds the plain size plus nonce and MAC bytes.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                 plain.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key->data());
  sodium_memzero(key->data(), key->size());
  std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), box.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return std::string(kProtectedPrefix) + text;
}

std::optional<std::string> UnprotectSecret(std::string_view stored) {
  if (!IsProtectedSecret(stored)) return std::nullopt;
  InitSodium();
  std::string_view text = stored.substr(kProtectedPrefix.size());
  // Decoded data is never longer than its Base64 text, so text.size() bytes are enough.
  std::vector<unsigned char> box(text.size());
  size_t length = 0;
  // Anything shorter than nonce plus MAC cannot hold a box; rejecting it keeps the subtractions
  // below from wrapping.
  if (sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  std::optional<Key> key = SealingKey(false);
  if (!key) return std::nullopt;
  const unsigned char* nonce = box.data();
  size_t sealed = length - crypto_secretbox_NONCEBYTES;
  std::string plain(sealed - crypto_secretbox_MACBYTES, '\0');
  int rc =
      crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES, sealed, nonce, key->data());
  sodium_memzero(key->data(), key->size());
  // A failed MAC check, from a wrong key or a changed byte, gives nullopt, just like undecodable
  // text or a missing key.
  if (rc != 0) return std::nullopt;
  return plain;
}

}  // namespace settings
