// The tag reader for the field-definition document and the reading of the column definitions.
#include "gateway/XMLParser.h"

#include "core/Exceptions.h"
#include "core/Text.h"

namespace gateway {

namespace {

// Letters, digits, '_' and '/' count as name characters, so an end tag's name comes out as
// "/field". Characters such as '-', ':' or '.' end a name.
bool IsNameChar(char c) {
  return c == '/' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

}  // namespace

TXMLParser::TXMLParser(std::string_view document) : doc_(document) {
  // An empty document starts at Eof. Otherwise the virtual NUL after the last byte can still be
  // read once.
  eof_ = doc_.empty();
}

// The readable bytes are the document and one NUL after it; Eof once past that NUL.
void TXMLParser::Advance() {
  // Eof is set only after stepping past index doc_.size(). For "ab", Eof becomes true when pos_
  // reaches 3.
  ++pos_;
  eof_ = pos_ > doc_.size();
}

std::string TXMLParser::NextTag() {
  selfClosing_ = false;
  while (!eof_ && !IsNameChar(Current())) Advance();
  std::string name;
  while (!eof_ && IsNameChar(Current())) {
    name += Current();
    Advance();
  }
  // A '<' directly after the name is stepped over before the scan for '>'.
  if (!eof_ && Current() == '<') Advance();
  // Everything up to '>' is skipped, attributes included. selfClosing_ ends up true only when the
  // last byte before '>' is '/', as in "<size/>".
  while (!eof_ && Current() != '>') {
    selfClosing_ = Current() == '/';
    Advance();
  }
  // Stepping past '>' makes ReadText start at the element's content.
  if (!eof_) Advance();
  return name;
}

std::string TXMLParser::ReadText() {
  // After "<x/>" the following text belongs to the parent, so none is returned.
  if (selfClosing_) return std::string();
  std::string text;
  while (!eof_ && Current() != '<') {
    if (pos_ == doc_.size()) {
      Advance();  // the closing NUL ends the text without being part of it
      break;
    }
    text += Current();
    Advance();
  }
  return text;
}

void TXMLParser::FindTag(std::string_view name) {
  while (!eof_) {
    // Each NextTag call consumes one tag. When no tag matches, the loop ends at Eof.
    if (core::SameText(NextTag(), name)) return;
  }
}

void ReadFieldDefs(std::string_view document, TODBCFieldList& defs) {
  defs.clear();
  TXMLParser parser(document);
  parser.FindTag("fielddefs");
  // Reaching Eof during the search means no "fielddefs" tag appeared.
  if (parser.Eof()) throw core::EODBCError("Unknown fieldefs class");
  while (!parser.Eof()) {
    std::string tag = parser.NextTag();
    if (!core::SameText(tag, "field")) continue;
    // The text directly after <field> becomes the first Key. A <name> child later replaces it with
    // the field name.
    defs.push_back(TODBCFieldDef{parser.ReadText(), TODBCField()});
    while (!parser.Eof()) {
      // `defs` may not grow inside this loop, so the reference stays valid.
      TODBCFieldDef& def = defs.back();
      tag = parser.NextTag();
      if (core::SameText(tag, "name")) {
        def.Field.SetName(parser.ReadText());
        def.Key = def.Field.Name;
      } else if (core::SameText(tag, "size")) {
        def.Field.SetSize(core::StrToInt(parser.ReadText()));
      } else if (core::SameText(tag, "required")) {
        def.Field.SetRequired(core::SameText(parser.ReadText(), "true"));
      } else if (core::SameText(tag, "readonly")) {
        def.Field.SetReadOnly(core::SameText(parser.ReadText(), "true"));
      } else if (core::SameText(tag, "datatype")) {
        def.Field.SetDataType(parser.ReadText());
      } else if (core::SameText(tag, "origin")) {
        def.Field.SetOrigin(parser.ReadText());
      } else if (core::SameText(tag, "precision")) {
        // A precision that is not an integer falls back to 15, unlike size, which raises.
        def.Field.SetPrecision(core::StrToIntDef(parser.ReadText(), 15));
      } else if (core::SameText(tag, "/field")) {
        break;
      } else {
        // An unknown child's text is consumed so that the end-tag check below still lines up.
        parser.ReadText();
      }
      if (!parser.Eof()) {
        // Each child must be followed directly by its own end tag, as in "<size>10</size>". Any
        // other next tag raises.
        std::string end = parser.NextTag();
        if (!core::SameText(end, "/" + tag))
          throw core::EXMLParseException("Malformed request, tag\"" + tag +
                                         "\" has no ending tag:");
      }
    }
    if (tag == "/fielddefs") break;
  }
}

}  // namespace gateway
