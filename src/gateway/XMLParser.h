// TXMLParser: the minimal tag reader for the field-definition document, and ReadFieldDefs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "gateway/ODBCField.h"

namespace gateway {

// Reads tag names and element texts in document order; attributes, declarations and entity
// references are never interpreted. The end of the document counts as one NUL byte that is not a
// name character; Eof becomes true once the reader has stepped past it.
class TXMLParser {
 public:
  explicit TXMLParser(std::string_view document);

  // The next tag's name (an end tag's name keeps its leading "/"); empty or partial at the end.
  std::string NextTag();
  // The text from the current position up to the next "<", unchanged; empty after "/>".
  std::string ReadText();
  // Moves past the first following tag whose name equals `name` ignoring case, or to the end.
  void FindTag(std::string_view name);

  bool Eof() const { return eof_; }
  bool SelfClosing() const { return selfClosing_; }

 private:
  // The byte at the position; the document's end reads as NUL.
  char Current() const { return pos_ < doc_.size() ? doc_[pos_] : '\0'; }
  void Advance();

  std::string doc_;
  size_t pos_ = 0;
  bool eof_ = false;
  bool selfClosing_ = false;
};

// Replaces `defs` with the column definitions of `document`. Raises EODBCError "Unknown fieldefs
// class", EXMLParseException for a child element without its end tag, and EConvertError for a
// size that is not an integer; the definitions read before an error stay in `defs`.
void ReadFieldDefs(std::string_view document, TODBCFieldList& defs);

}  // namespace gateway
