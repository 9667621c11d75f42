// The protected form of a stored secret: sealed with a key that only this user on this machine has.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The text that starts every protected value.
inline constexpr std::string_view kProtectedPrefix = "{secretbox}";

bool IsProtectedSecret(std::string_view stored);

// Seals `plain`. The key is a random 0600 file under the user's XDG configuration folder (made
// at the first use), mixed with the machine's id. Raises core::Exception when no key can be had.
std::string ProtectSecret(std::string_view plain);

// Opens a protected value; empty when it was sealed by another user or machine, or is damaged.
std::optional<std::string> UnprotectSecret(std::string_view stored);

}  // namespace settings
