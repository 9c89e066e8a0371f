/*
 * Builds an XML document in one string, appending tags, attributes and text as the caller asks for
 * them. The layout rests on an indent level, raised after a start tag and lowered by an end tag,
 * and on a flag that lets the next tag begin a new line. Finished tags set the flag and text
 * clears it, so `<a>x</a>` stays on one line. Names are neither recorded nor escaped, so the
 * caller pairs start and end tags itself.
 */
#include "readwrite/xml/markup_writer.hpp"

#include <cstring>

namespace qvx::io::xml {

namespace {
constexpr std::size_t kIndent = 2;

inline const char* escape_of(char c) noexcept {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    // A raw carriage return would reach the reader as a line feed (sources read with newline
    // translation), so it is written as a reference.
    case '\r': return "&#13;";
    default: return nullptr;
  }
}
}  // namespace

// `from` marks the first byte not yet written, so plain stretches are copied whole: `a<b` goes out
// as `a`, `&lt;`, `b`.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* e = escape_of(text[i]);
    if (e == nullptr) continue;
    out.append(text.data() + from, i - from);
    out.append(e);
    from = i + 1;
  }
  out.append(text.data() + from, text.size() - from);
}

// The flag starts out false, which keeps a blank line from opening the output.
void MarkupWriter::new_line() {
  if (line_break_) {
    out_.push_back('\n');
    out_.append(level_, ' ');
  }
}

void MarkupWriter::declaration(std::string_view version, std::string_view encoding) {
  new_line();
  out_.append("<?xml version=\"");
  append_escaped(out_, version);
  out_.append("\" encoding=\"");
  append_escaped(out_, encoding);
  out_.append("\"?>");
  line_break_ = true;
}

void MarkupWriter::open_tag(std::string_view name) {
  new_line();
  out_.push_back('<');
  out_.append(name);
}

void MarkupWriter::attr(std::string_view name, std::string_view value) {
  out_.push_back(' ');
  out_.append(name);
  out_.append("=\"");
  append_escaped(out_, value);
  out_.push_back('"');
}

void MarkupWriter::close_start() {
  out_.push_back('>');
  level_ += kIndent;
  line_break_ = true;
}

void MarkupWriter::close_empty() {
  out_.append("/>");
  line_break_ = true;
}

void MarkupWriter::start(std::string_view name, std::initializer_list<MarkupAttr> attrs) {
  open_tag(name);
  for (const auto& [k, v] : attrs) attr(k, v);
  close_start();
}

void MarkupWriter::empty(std::string_view name, std::initializer_list<MarkupAttr> attrs) {
  open_tag(name);
  for (const auto& [k, v] : attrs) attr(k, v);
  close_empty();
}

void MarkupWriter::end(std::string_view name) {
  // Lowered before new_line() so that the end tag lines up with its start tag; a surplus end stays
  // at 0 instead of wrapping the unsigned level.
  level_ = level_ >= kIndent ? level_ - kIndent : 0;
  new_line();
  out_.append("</");
  out_.append(name);
  out_.push_back('>');
  line_break_ = true;
}

void MarkupWriter::text(std::string_view text) {
  append_escaped(out_, text);
  line_break_ = false;
}

}  // namespace qvx::io::xml
