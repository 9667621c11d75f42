// The parameter marker scanner.
#include "dataset/csParamParser.h"

namespace dataset {

namespace {

bool IsQuote(char c) {
  return c == '\'' || c == '"' || c == '`';
}

bool IsNameDelimiter(char c) {
  return c == ' ' || c == ',' || c == ';' || c == ')' || c == '\r' || c == '\n';
}

}  // namespace

std::string ParseParamMarkers(std::string_view text, db::TParams& params) {
  std::string out;
  out.reserve(text.size());
  // One flag for all three quote characters: any of them opens or closes a quoted part.
  bool quoted = false;
  size_t i = 0;
  // Copies the text through while tracking quotes. Each colon outside quotes starts a marker
  // unless it is doubled.
  while (i < text.size()) {
    char c = text[i];
    if (IsQuote(c)) {
      quoted = !quoted;
      out += c;
      ++i;
      continue;
    }
    if (c != ':' || quoted) {
      out += c;
      ++i;
      continue;
    }
    // Example: "a::b" becomes "a:b" and adds no parameter.
    if (i + 1 < text.size() && text[i + 1] == ':') {
      out += ':';
      i += 2;
      continue;
    }
    size_t j = i + 1;
    // The name runs to the first delimiter outside quotes. Quote characters inside it flip the
    // flag, so a quoted name may hold delimiters.
    while (j < text.size()) {
      char n = text[j];
      if (IsQuote(n))
        quoted = !quoted;
      else if (!quoted && IsNameDelimiter(n))
        break;
      ++j;
    }
    std::string name(text.substr(i + 1, j - i - 1));
    // Strips one leading quote and one trailing quote, so :"my name" gives the name my name.
    if (!name.empty() && IsQuote(name.front())) {
      name.erase(0, 1);
      if (!name.empty() && IsQuote(name.back())) name.pop_back();
    }
    // A repeated name adds another entry. A colon followed at once by a delimiter adds an entry
    // with an empty name.
    params.AddParam(name);
    out += '?';
    i = j;
  }
  return out;
}

}  // namespace dataset
