// The composed message as a mail reader decodes it, and the reading of address lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "mail/MessageComposer.h"
#include "mail/MimeEncoding.h"
#include "support/MailDecoder.h"

using testing::ElementsAre;

namespace {
// Returns the length of the longest stretch between CR LF pairs, counting a last stretch that has
// no CR LF. For example, "a\r\nbcd" gives 3.
size_t LongestLine(const std::string& s) {
  size_t longest = 0, start = 0;
  while (start < s.size()) {
    size_t e = s.find("\r\n", start);
    if (e == std::string::npos) e = s.size();
    longest = std::max(longest, e - start);
    start = e + 2;
  }
  return longest;
}
}  // namespace

// The cases are a 1200-character ASCII subject, a converted prefix followed by 300 copies of one
// non-ASCII byte, a body of equals signs with trailing blanks and a tab, and an empty message.
TEST(MessageComposer, LongAndForeignHeadersStayWithinLineLimitsAndDecodeBack) {
  struct Case {
    std::string subject;  // Windows-1252
    std::string body;
  } cases[] = {
      {std::string(1200, 's'), "kort\r\n"},
      {core::Utf8ToCp1252("Fakturor att attestera – ") + std::string(300, '\xe5'),
       std::string(500, '=') + " \r\n\t\r\n"},
      {"", ""},
  };
  for (const auto& k : cases) {
    mail::TMailMessage m{"Kvarnby Ekonomi", "ekonomi@kvarnby.test", "", k.subject, k.body};
    // The first recipient has a 60-character local part, which makes the To header long.
    std::string raw = mail::ComposeMessage(m, {std::string(60, 'a') + "@x.test", "b@y.test"},
                                           "Kvarnby Attestbud");
    EXPECT_LE(LongestLine(raw), 998u);
    auto headerEnd = raw.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_LE(LongestLine(raw.substr(headerEnd + 4)), 76u);  // quoted-printable lines
    auto mail = testsupport::DecodeMail(raw);
    // The decoded subject and body are UTF-8, so the Windows-1252 input is converted before
    // comparing. Line ends are reduced to LF on both sides.
    EXPECT_EQ(mail.Headers["Subject"], core::Cp1252ToUtf8(k.subject));
    EXPECT_EQ(core::StringReplaceAll(mail.Body, "\r\n", "\n", false),
              core::StringReplaceAll(core::Cp1252ToUtf8(k.body), "\r\n", "\n", false));
  }
}

TEST(MessageComposer, QuotedPrintableKeepsTrailingBlanksAndSoftBreaksLongLines) {
  // A blank or tab just before a line break or at the end becomes =20 or =09, and the CR LF stays
  // a hard break.
  EXPECT_EQ(mail::EncodeQuotedPrintable("a \r\nb\t"), "a=20\r\nb=09");
  // An "=" becomes =3D, and each byte above ASCII becomes its "=XX" form.
  EXPECT_EQ(mail::EncodeQuotedPrintable("x=y\xc3\xa5"), "x=3Dy=C3=A5");
  std::string encoded = mail::EncodeQuotedPrintable(std::string(75, 'a') + "\xc3\xa5");
  EXPECT_EQ(encoded, std::string(75, 'a') + "=\r\n=C3=A5");
}

TEST(AddressList, ReadsEachAddressOfTheList) {
  EXPECT_THAT(mail::ParseAddressList(""), ElementsAre());
  // Blanks are trimmed and empty items dropped. A quoted comma inside a display name does not
  // split, and only the angle address is kept.
  EXPECT_THAT(mail::ParseAddressList(" a@x.se "), ElementsAre("a@x.se"));
  EXPECT_THAT(mail::ParseAddressList("a@x.se,b@y.se, ,"), ElementsAre("a@x.se", "b@y.se"));
  EXPECT_THAT(mail::ParseAddressList("\"Berg, Bo\" <bo@y.se>, Cia <c@z.se>"),
              ElementsAre("bo@y.se", "c@z.se"));
  // A bare word without "@" is accepted. A line break or an overlong address throws.
  EXPECT_THAT(mail::ParseAddressList("bob"), ElementsAre("bob"));
  EXPECT_THROW(mail::ParseAddressList("a@x.se\r\nDATA"), core::Exception);
  EXPECT_THROW(mail::ParseAddressList(std::string(300, 'a') + "@x.se"), core::Exception);
}
