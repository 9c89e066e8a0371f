#pragma once
// The writer every XML document of the system goes through: it fixes the bytes (two-blank indent,
// one line per tag, the text of an element kept on its tag's line, the five escapes, raw LF, CR and
// TAB kept, no final line feed).

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qvx::io::xml {

// Appends `text` with & < > " ' replaced by their five entity references; every other byte as is.
void append_escaped(std::string& out, std::string_view text);

using MarkupAttr = std::pair<std::string_view, std::string_view>;

class MarkupWriter {
 public:
  MarkupWriter() = default;
  void reserve(std::size_t n) { out_.reserve(n); }

  // <?xml version="V" encoding="E"?>
  void declaration(std::string_view version, std::string_view encoding);
  // Tags are built in steps: open_tag, any number of attr, then close_start or close_empty.
  void open_tag(std::string_view name);
  void attr(std::string_view name, std::string_view value);
  void close_start();
  void close_empty();
  void start(std::string_view name, std::initializer_list<MarkupAttr> attrs = {});
  void empty(std::string_view name, std::initializer_list<MarkupAttr> attrs = {});
  void end(std::string_view name);
  // The text escaped, where it falls: no line break or indent before it or before the next end tag.
  void text(std::string_view text);
  // For a caller that writes an already escaped text itself (raw()), then marks it as text.
  std::string& raw() noexcept { return out_; }
  void after_text() noexcept { line_break_ = false; }
  std::string take() { return std::move(out_); }

 private:
  void new_line();
  std::string out_;
  std::size_t level_ = 0;  // indentation in blanks
  bool line_break_ = false;
};

}  // namespace qvx::io::xml
