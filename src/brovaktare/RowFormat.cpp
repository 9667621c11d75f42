// Rows as comma-separated text and the field-definition document.
#include "brovaktare/RowFormat.h"

namespace brovaktare {

namespace {

// Bytes 0–32 (controls and the blank) and 127 force quotes. Bytes 128 and above do not, so the
// null mark byte alone is written bare.
bool NeedsQuotes(std::string_view v) {
  if (v.empty() || v.front() == '"') return true;
  for (char c : v) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 32 || c == ',' || c == '"' || b == 127) return true;
  }
  return false;
}

// Element text: the client reads up to the next "<" and decodes nothing, so only "<" (and line
// breaks, which would end the reply line) must not appear; everything else goes as it is.
void AppendElementText(std::string& out, std::string_view text) {
  // Each control byte becomes one blank, so a CR LF pair turns into two blanks.
  for (char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (static_cast<unsigned char>(c) < 32) {
      out += ' ';
    } else {
      out += c;
    }
  }
}

void AppendElement(std::string& out, const char* tag, std::string_view text) {
  out += '<';
  out += tag;
  out += '>';
  AppendElementText(out, text);
  out += "</";
  out += tag;
  out += '>';
}

}  // namespace

// `a"b` is written as `"a""b"`, and an empty value as `""`, which keeps it apart from the bare
// null mark.
void AppendValue(std::string& row, bool first, std::string_view value) {
  if (!first) row += ',';
  if (!NeedsQuotes(value)) {
    row += value;
    return;
  }
  row += '"';
  for (size_t start = 0;;) {
    size_t quote = value.find('"', start);
    if (quote == std::string_view::npos) {
      row += value.substr(start);
      break;
    }
    // Copies up to and including the quote, then adds a second quote to double it.
    row += value.substr(start, quote + 1 - start);
    row += '"';
    start = quote + 1;
  }
  row += '"';
}

void AppendNull(std::string& row, bool first) {
  if (!first) row += ',';
  row += NullMark;
}

// The output grows once, by two characters per byte, and the existing content is kept: the byte
// 0x1A appends "1A".
void AppendHex(std::string& out, std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  size_t at = out.size();
  out.resize(at + bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out[at++] = digits[b >> 4];
    out[at++] = digits[b & 15];
  }
}

std::string MemoToHex(std::string_view text) {
  std::string marked;
  marked.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly followed by LF is replaced; a lone CR or LF stays as it is. "a\r\nb"
    // becomes the bytes 61 1A 62, written "611A62".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      marked += '\x1A';
      ++i;
    } else {
      marked += text[i];
    }
  }
  std::string hex;
  AppendHex(hex, marked);
  return hex;
}

std::string FieldDefsDocument(const std::vector<ColumnInfo>& columns) {
  // Every element text passes through AppendElementText, so no line break can get into the
  // document.
  std::string doc = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><fielddefs>";
  for (const auto& c : columns) {
    doc += "<field>";
    AppendElement(doc, "name", c.Name);
    AppendElement(doc, "datatype", c.Type.TypeName);
    AppendElement(doc, "size", std::to_string(c.Type.Size));
    AppendElement(doc, "precision", std::to_string(c.Type.Precision));
    AppendElement(doc, "required", c.Required ? "true" : "false");
    AppendElement(doc, "readonly", c.ReadOnly ? "true" : "false");
    AppendElement(doc, "origin", c.Origin);
    doc += "</field>";
  }
  doc += "</fielddefs>";
  return doc;
}

}  // namespace brovaktare
