// The byte-fed reader of lines, numeric replies and data blocks, fed in awkward pieces.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "gateway/ReplyReader.h"

using gateway::TNumericReply;
using gateway::TReplyReader;

namespace {

// Feeds `bytes` one piece at a time (cut at every `step` bytes) and takes items with `take`
// after each piece; returns the items in order.
template <typename T, typename Take>
std::vector<T> FeedInPieces(std::string_view bytes, size_t step, Take take) {
  // A new reader for each call, so the only thing that differs between steps is where the bytes
  // are cut.
  TReplyReader reader;
  std::vector<T> items;
  // One item variable is reused for every take, and each completed item is moved into the list. A
  // piece may complete several items, so the inner loop drains them before the next piece is fed.
  T item{};
  // Pieces are [i, i+step). substr clamps the last one, so 10 bytes at step 3 arrive as 3, 3, 3
  // and 1 bytes.
  for (size_t i = 0; i < bytes.size(); i += step) {
    reader.Feed(bytes.substr(i, step));
    while (take(reader, item)) items.push_back(std::move(item));
  }
  // Holds only items that were complete when the bytes ran out. A trailing unterminated line is
  // never returned.
  return items;
}

std::vector<std::string> Lines(std::string_view bytes, size_t step) {
  return FeedInPieces<std::string>(bytes, step,
                                   [](TReplyReader& r, std::string& l) { return r.TakeLine(l); });
}

std::vector<TNumericReply> Replies(std::string_view bytes, size_t step) {
  return FeedInPieces<TNumericReply>(
      bytes, step, [](TReplyReader& r, TNumericReply& rep) { return r.TakeReply(rep); });
}

}  // namespace

// Only a CR directly before LF is removed: the lone CR inside " two \rx" stays, and the 0xFF and
// 0x01 bytes pass through unchanged. Step 1 separates each CR from its LF, so the reader must hold
// a CR back until it sees what follows.
TEST(ReplyReader, LinesDropOnlyTheCrBeforeLfAtEveryCut) {
  const std::string bytes = "one\r\n\r\n two \rx\n\xFF\x01last\r\n";
  for (size_t step : {1u, 2u, 3u, 7u, 100u}) {
    SCOPED_TRACE(step);
    EXPECT_EQ(Lines(bytes, step),
              (std::vector<std::string>{"one", "", " two \rx", "\xFF\x01last"}));
  }
}

TEST(ReplyReader, LineWithoutLfIsNotComplete) {
  TReplyReader reader;
  std::string line;
  // The CR could still be the end of the line, so nothing is complete yet and the bytes stay
  // buffered as a partial item.
  reader.Feed("partial\r");
  EXPECT_FALSE(reader.TakeLine(line));
  EXPECT_TRUE(reader.HasPartial());
  reader.Feed("\n");
  ASSERT_TRUE(reader.TakeLine(line));
  EXPECT_EQ(line, "partial");
  EXPECT_FALSE(reader.HasPartial());
}

TEST(ReplyReader, MultiLineReplyTextAndCode) {
  // The empty and blank-only lines before the first reply produce nothing. The dash in "200-first"
  // continues the reply, and the blank in "200 second" ends it. "201 next" then forms a second
  // reply.
  const std::string bytes = "\r\n  \r\n200-first\r\n200 second\r\n201 next\r\n";
  for (size_t step : {1u, 4u, 100u}) {
    SCOPED_TRACE(step);
    auto replies = Replies(bytes, step);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].Code, 200);
    // The text keeps what follows the four-character prefix of each line, and every line ends with
    // CRLF.
    EXPECT_EQ(replies[0].Text(), "first\r\nsecond\r\n");
    EXPECT_EQ(replies[1].Code, 201);
    EXPECT_EQ(replies[1].Text(), "next\r\n");
  }
}

// The first line gives the code. A later line ends the reply when, after trimming, it is shorter
// than four characters or has a blank as its fourth character. That closing line's own code is not
// kept: "522" and "20" both end a 200 reply and add an empty text line.
TEST(ReplyReader, ReplyEndsAtShortLineOrBlankFourthCharacter) {
  struct Case {
    std::string bytes;
    int code;
    std::string text;
  } cases[] = {
      {"522\r\n", 522, "\r\n"},
      // A tab is no blank: the reply goes on to the next line.
      {"200\tx\r\n  522 \r\n", 200, "x\r\n\r\n"},
      {"  200 trimmed  \r\n", 200, "trimmed\r\n"},
      {"200-a\r\n200-b\r\n20\r\n", 200, "a\r\nb\r\n\r\n"},
      {"999 top\r\n", 999, "top\r\n"},
      {"100 low\r\n", 100, "low\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto replies = Replies(c.bytes, 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Code, c.code);
    EXPECT_EQ(replies[0].Text(), c.text);
  }
}

// The code must be three digits from 100 upward, so 099, a sign or a letter is rejected. The
// message quotes the first three characters only, or fewer when the line is shorter, as with "0".
TEST(ReplyReader, InvalidReplyCodes) {
  for (std::string bad : {"abc def", "099 low", "20x y", "+12 z", "0"}) {
    SCOPED_TRACE(bad);
    TReplyReader reader;
    TNumericReply reply;
    reader.Feed(bad + "\r\n");
    try {
      reader.TakeReply(reply);
      FAIL() << "no error";
    } catch (const core::EReplyError& e) {
      EXPECT_EQ(e.Message(), "Reply Code is not valid: " + bad.substr(0, 3));
    }
  }
}

TEST(ReplyReader, BlockArrivesInPiecesAfterAReply) {
  std::string data("ab\0cd\0", 6);
  // Layout: a reply, a four-byte big-endian length (00 00 00 06 gives 6), six data bytes that
  // include NULs, and a closing reply. Steps 3 and 5 cut through both the length prefix and the
  // data.
  std::string bytes = "200 ok\r\n" + std::string("\0\0\0\x06", 4) + data + "522\r\n";
  for (size_t step : {1u, 3u, 5u, 100u}) {
    SCOPED_TRACE(step);
    TReplyReader reader;
    TNumericReply reply;
    std::string block;
    // 0 expects a reply, 1 a block, 2 the closing reply, and 3 means done. The stage advances only
    // when a take completes.
    int stage = 0;
    for (size_t i = 0; i < bytes.size(); i += step) {
      reader.Feed(std::string_view(bytes).substr(i, step));
      for (bool more = true; more;) {
        if (stage == 0)
          more = reader.TakeReply(reply);
        else if (stage == 1)
          more = reader.TakeBlock(block);
        else if (stage == 2)
          more = reader.TakeReply(reply);
        else
          more = false;
        if (more) ++stage;
        // The block is checked at the moment the closing reply completes, before anything could
        // replace it.
        if (stage == 2 && more) EXPECT_EQ(block, data);
      }
    }
    EXPECT_EQ(stage, 3);
    EXPECT_EQ(reply.Code, 522);
  }
}

TEST(ReplyReader, NegativeBlockLengthIsAClearError) {
  TReplyReader reader;
  std::string block;
  // FF FF FF FE read as a signed big-endian 32-bit length is -2. This is reported as an
  // EODBCError, not as a reply error.
  reader.Feed(std::string("\xFF\xFF\xFF\xFE", 4));
  try {
    reader.TakeBlock(block);
    FAIL() << "no error";
  } catch (const core::EODBCError& e) {
    EXPECT_EQ(e.Message(), "Invalid data block length -2 from Brovaktare");
  }
}

TEST(ReplyReader, HugeAnnouncedBlockHoldsOnlyWhatArrived) {
  TReplyReader reader;
  std::string block;
  // 0x7FFFFFFF is the largest positive length. With 3 and then 6 bytes of it present the block
  // stays incomplete, and the output string is left untouched.
  reader.Feed(std::string("\x7F\xFF\xFF\xFF", 4));
  reader.Feed("abc");
  EXPECT_FALSE(reader.TakeBlock(block));
  EXPECT_TRUE(reader.HasPartial());
  EXPECT_TRUE(block.empty());
  reader.Feed("def");
  EXPECT_FALSE(reader.TakeBlock(block));
}

TEST(ReplyReader, EmptyBlock) {
  TReplyReader reader;
  std::string block = "old";
  // A zero length completes at once with no data bytes and replaces the earlier "old" contents.
  reader.Feed(std::string(4, '\0'));
  ASSERT_TRUE(reader.TakeBlock(block));
  EXPECT_EQ(block, "");
}
