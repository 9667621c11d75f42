// The SMTP reply reader fed bytes in awkward pieces, and its refusal of broken replies.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "mail/SMTPReply.h"

using mail::TSMTPReply;
using mail::TSMTPReplyReader;

namespace {
// Splits wire into chunks of piece bytes, the last possibly shorter. After each chunk it drains
// every reply the reader has completed, so replies finished mid-chunk are not lost.
std::vector<TSMTPReply> FeedInPieces(const std::string& wire, size_t piece) {
  TSMTPReplyReader r;
  std::vector<TSMTPReply> out;
  for (size_t i = 0; i < wire.size(); i += piece) {
    r.Feed(std::string_view(wire).substr(i, piece));
    while (auto rep = r.Next()) out.push_back(*rep);
  }
  return out;
}
}  // namespace

TEST(SMTPReplyReader, AssemblesRepliesWhateverTheSplit) {
  const std::string wire =
      "220 sink.test ESMTP\r\n"
      "250-sink.test\r\n250-SIZE 33554432\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n"
      "354\r\n"
      "550-5.1.1 first\n550 5.1.1 second\r\n";
  // Trying every chunk size from 1 to the whole wire places a split inside codes, hyphens and
  // CR-LF pairs alike.
  for (size_t piece = 1; piece <= wire.size(); ++piece) {
    auto replies = FeedInPieces(wire, piece);
    ASSERT_EQ(replies.size(), 4u) << "piece " << piece;
    EXPECT_EQ(replies[0].Code, 220);
    EXPECT_EQ(replies[0].Lines, std::vector<std::string>{"sink.test ESMTP"});
    EXPECT_EQ(replies[1].Code, 250);
    EXPECT_EQ(replies[1].Lines,
              (std::vector<std::string>{"sink.test", "SIZE 33554432", "AUTH LOGIN PLAIN", "HELP"}));
    EXPECT_EQ(replies[2].Code, 354);
    // A bare "354" with no text still yields one empty line.
    EXPECT_EQ(replies[2].Lines, std::vector<std::string>{""});
    EXPECT_EQ(replies[3].Code, 550);
    // The last reply's lines were joined by a bare LF on the wire. Text() ends every line with
    // CR-LF, while Message() drops the final one.
    EXPECT_EQ(replies[3].Text(), "5.1.1 first\r\n5.1.1 second\r\n");
    EXPECT_EQ(replies[3].Message(), "5.1.1 first\r\n5.1.1 second");
  }
}

TEST(SMTPReplyReader, KeepsAnUnfinishedReplyUntilItsLastLine) {
  TSMTPReplyReader r;
  // The trailing "25" is an incomplete code. It is held until the rest arrives, so no reply is
  // ready yet.
  r.Feed("250-one\r\n250-two\r\n25");
  EXPECT_FALSE(r.Next());
  r.Feed("0 three\r\n");
  auto rep = r.Next();
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->Lines.size(), 3u);
}

TEST(SMTPReplyReader, RefusesWhatIsNotAReplyLine) {
  // The cases are no code, a code with no separator, a wrong separator, and a non-digit in the
  // code. Feed itself throws; Next is never reached.
  for (const char* bad : {"hello\r\n", "25\r\n", "250x\r\n", "2a0 ok\r\n"}) {
    TSMTPReplyReader r;
    EXPECT_THROW(r.Feed(bad), core::Exception) << bad;
  }
  TSMTPReplyReader r;
  // One byte over MaxLineLength with no line end is already refused.
  EXPECT_THROW(r.Feed(std::string(TSMTPReplyReader::MaxLineLength + 1, 'x')), core::Exception);
}
