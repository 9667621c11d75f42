// Address lists and the checks that keep outside text from breaking a command or header line.
#include "mail/MailMessage.h"

#include "core/Exceptions.h"
#include "core/Text.h"

namespace mail {

namespace {
// Applied by CheckAddress to each parsed address and to the sender. The length is counted in bytes
// of the text as given.
constexpr size_t MaxAddressLength = 254;

// Nothing is validated beyond trimming. With no '>' after the last '<', the whole item is kept
// trimmed, brackets included.
std::string AddressOfItem(std::string_view item) {
  // "Name <addr>": the address is inside the last pair of angle brackets.
  size_t open = item.rfind('<');
  if (open != std::string_view::npos) {
    size_t close = item.find('>', open);
    if (close != std::string_view::npos) return core::Trim(item.substr(open + 1, close - open - 1));
  }
  return core::Trim(item);
}
}  // namespace

void CheckNoLineBreak(std::string_view what, std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos)
    throw core::Exception(std::string(what) + " contains a line break");
}

void CheckAddress(std::string_view address) {
  CheckNoLineBreak("Address", address);
  if (address.size() > MaxAddressLength)
    throw core::Exception("Address too long: " + std::string(address.substr(0, 64)) + "...");
}

std::vector<std::string> ParseAddressList(std::string_view list) {
  CheckNoLineBreak("Address", list);
  std::vector<std::string> out;
  // quoted flips on every '"', with no escape handling. angle counts open brackets, so a comma
  // inside quotes or inside <...> does not end an item. A '>' with no open bracket is passed over.
  bool quoted = false;
  int angle = 0;
  size_t start = 0;
  auto take = [&](size_t end) {
    std::string a = AddressOfItem(list.substr(start, end - start));
    CheckAddress(a);
    if (!a.empty()) out.push_back(std::move(a));
    start = end + 1;
  };
  for (size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '<') {
      ++angle;
    } else if (!quoted && c == '>' && angle > 0) {
      --angle;
    } else if (!quoted && angle == 0 && c == ',') {
      take(i);
    }
  }
  // The text after the last comma is taken as well. An empty list or a trailing comma gives a
  // blank item, which take skips.
  take(list.size());
  return out;
}

// The last '@' wins, so "a@b@c" gives "c". ComposeMessage uses the result as the Message-ID
// domain.
std::string DomainOf(std::string_view address) {
  size_t at = address.rfind('@');
  return at == std::string_view::npos ? std::string() : std::string(address.substr(at + 1));
}

}  // namespace mail
