// Random input from the peer: results do not depend on how bytes arrive, and nothing reads out of
// bounds (the sanitizer builds run these too).
#include <gtest/gtest.h>

#include <random>

#include "core/Exceptions.h"
#include "gateway/ReplyReader.h"
#include "gateway/RowStream.h"
#include "gateway/XMLParser.h"

namespace {

// Random bytes drawn mostly from those that mean something to the parsers.
std::string RandomBytes(std::mt19937& rng, size_t maxLength, std::string_view alphabet) {
  std::uniform_int_distribution<size_t> len(0, maxLength);
  // Draws from alphabet.size() + 4 outcomes. Indices inside the alphabet take that byte, and the
  // four extra ones take a uniform random byte. A 16-byte alphabet therefore gives 16/20 = 80%
  // alphabet bytes.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) + 3);
  std::uniform_int_distribution<int> anyByte(0, 255);
  // Length is uniform over 0..maxLength inclusive, so empty strings occur too.
  std::string s(len(rng), '\0');
  for (char& c : s) {
    int i = pick(rng);
    c = i < static_cast<int>(alphabet.size()) ? alphabet[i] : static_cast<char>(anyByte(rng));
  }
  return s;
}

// Takes items in a fixed cycle (reply, line, block) and writes down each outcome, errors included.
std::vector<std::string> Outcomes(std::string_view bytes, const std::vector<size_t>& cuts) {
  gateway::TReplyReader reader;
  std::vector<std::string> out;
  int kind = 0;
  size_t at = 0;
  // Cuts are ascending end offsets, and the last must equal bytes.size(). Each piece is [at, cut).
  for (size_t cut : cuts) {
    reader.Feed(bytes.substr(at, cut - at));
    at = cut;
    // Keeps taking while items complete, since one piece may finish several.
    for (bool progress = true; progress;) {
      try {
        if (kind == 0) {
          gateway::TNumericReply r;
          progress = reader.TakeReply(r);
          if (progress) out.push_back("R" + std::to_string(r.Code) + ":" + r.Text());
        } else if (kind == 1) {
          std::string l;
          progress = reader.TakeLine(l);
          if (progress) out.push_back("L:" + l);
        } else {
          std::string b;
          progress = reader.TakeBlock(b);
          if (progress) out.push_back("B:" + b);
        }
      } catch (const core::Exception& e) {
        out.push_back(std::string("E:") + e.what());
        progress = true;
      }
      // Only progress changes the kind. An incomplete item is retried with the same kind after the
      // next piece.
      if (progress) kind = (kind + 1) % 3;
    }
  }
  return out;
}

}  // namespace

TEST(UntrustedInput, ReaderOutcomesDoNotDependOnHowBytesArrive) {
  // A fixed seed, so every run replays the same inputs and a failing round number can be
  // reproduced.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 2000; ++round) {
    // The length is given explicitly because the alphabet contains NULs. It mixes line endings,
    // reply-code characters and length-prefix bytes.
    std::string bytes = RandomBytes(rng, 80, std::string("\r\n\n 2005-x\0\0\0\x03\x7F\xFF", 16));
    std::vector<size_t> whole{bytes.size()}, pieces;
    std::uniform_int_distribution<size_t> step(1, 7);
    // Cuts fall every 1 to 7 bytes, and the final cut is the full size. An empty string yields the
    // single cut 0.
    for (size_t at = step(rng); at < bytes.size(); at += step(rng)) pieces.push_back(at);
    pieces.push_back(bytes.size());
    // Any piece-by-piece feed must match feeding everything at once, errors included.
    ASSERT_EQ(Outcomes(bytes, pieces), Outcomes(bytes, whole)) << "round " << round;
  }
}

TEST(UntrustedInput, RowsRoundTripTheGatewayQuoting) {
  std::mt19937 rng(7);
  std::vector<std::string> values, split;
  for (int round = 0; round < 3000; ++round) {
    std::uniform_int_distribution<int> count(1, 6);
    values.assign(count(rng), std::string());
    std::string row;
    for (size_t i = 0; i < values.size(); ++i) {
      std::string v = RandomBytes(rng, 6, "a\",\t \xFF\x01");
      v.erase(std::remove(v.begin(), v.end(), '\0'), v.end());  // a row holds no NUL
      values[i] = v;
      // The gateway quotes a value that starts with a quote or holds a comma, a quote, or a byte 1
      // to 32. Inside quotes each quote is doubled. An empty value stays unquoted and still splits
      // back to an empty value.
      bool quote = !v.empty() && (v[0] == '"' || std::any_of(v.begin(), v.end(), [](char c) {
                                    return c == ',' || c == '"' || (c >= 1 && c <= 32);
                                  }));
      if (i > 0) row += ',';
      if (!quote) {
        row += v;
        continue;
      }
      row += '"';
      for (char c : v) row += c == '"' ? std::string("\"\"") : std::string(1, c);
      row += '"';
    }
    if (row.empty()) continue;  // one empty value is an empty row: no values at all
    gateway::SplitRow(row, split);
    ASSERT_EQ(split, values) << "row " << row;
  }
}

TEST(UntrustedInput, RandomDocumentsAndRowsRaiseOnlyTheirOwnErrors) {
  std::mt19937 rng(99);
  gateway::TRecordLayout layout;
  const core::TFieldType types[] = {
      core::ftString, core::ftSmallint, core::ftInteger, core::ftLargeint, core::ftBoolean,
      core::ftFloat,  core::ftCurrency, core::ftDate,    core::ftTime,     core::ftDateTime,
      core::ftBytes,  core::ftBlob,     core::ftMemo};
  int n = 1;
  // Fields numbered 1 to 13, one for each type, so every converter sees random text.
  for (core::TFieldType t : types)
    layout.Fields.push_back({n++, t, 8, gateway::TFieldKind::fkData});
  // Discards every value, since only exceptions and bounds are checked here.
  struct NullStore : gateway::TRecordStore {
    void StoreFieldValue(int, const void*, int) override {}
    void StoreBlobValue(int, const core::Bytes&) override {}
    void StoreNullValue(int) override {}
  } store;
  std::vector<std::string> values;
  int documents = 0, rows = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string doc = "<fielddefs>" + RandomBytes(rng, 60, "<></field/name/size>x1 ");
    gateway::TODBCFieldList defs;
    // Only XML-parse and conversion errors are tolerated. Any other exception escapes and fails
    // the test.
    try {
      gateway::ReadFieldDefs(doc, defs);
      ++documents;
    } catch (const core::EXMLParseException&) {
    } catch (const core::EConvertError&) {
    }
    std::string row = RandomBytes(rng, 60,
                                  ",\" 1.5e3-:TRUE\xFF"
                                  "0123456789abcdef");
    gateway::SplitRow(row, values);
    // No split can exceed one value per byte plus one: ",," has 2 bytes and gives 3 empty values.
    ASSERT_LE(values.size(), row.size() + 1);
    try {
      gateway::DecodeRow(values, layout, store);
      ++rows;
    } catch (const core::EConvertError&) {
    }
  }
  // Both kinds of input were mostly read to the end, not just rejected.
  EXPECT_GT(documents, 1000);
  // These counts show that the random inputs mostly reach the decoders instead of being rejected
  // early.
  EXPECT_GT(rows, 100);
}
