#pragma once
// The pull reader every XML format reads with, and the decoders of its texts and references.
//
// It reads only what the graph formats need and is safe on hostile input: a document type
// declaration is skipped whole (no entity is ever defined or expanded, nothing external is opened),
// references know the five predefined entities and numeric characters only, and open elements are
// kept on a heap stack, never by recursion. Every pull moves forward, so a document costs one pass
// in time linear in its length, however it is built.
//
// Events borrow the document: names, text runs, reference names and attribute regions are slices
// of it. Attributes are read on demand (read_attributes), so a tag whose attributes are faulty is
// still an event and its reader chooses what the fault means.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::io::xml {

enum class EventKind : std::uint8_t {
  start,        // <name attrs>
  end,          // </name>
  empty,        // <name attrs/>
  text,         // the characters between two markup items or references
  reference,    // &name; or &#digits; or &#xhex; (name: what lies between '&' and ';')
  cdata,        // <![CDATA[text]]>
  comment,      // <!--text-->
  declaration,  // <?xml ...?>
  instruction,  // <?target ...?>
  doctype,      // <!DOCTYPE ...>, skipped unread
  eof,
};

struct Event {
  EventKind kind = EventKind::eof;
  std::string_view name;   // start, end, empty: the qualified name; reference: the reference name
  std::string_view text;   // text, cdata, comment, declaration, instruction: the content
  std::string_view attrs;  // start, empty: everything after the name (the "/" of an empty tag excluded)
  std::size_t attrs_pos = 0;  // byte offset of `attrs` in the document
};

struct RawAttribute {
  std::string_view name;   // qualified
  std::string_view value;  // as written between the quotes
  std::size_t pos = 0;     // byte offset of the name in the document
};

class PullReader {
 public:
  // `trim_text`: text runs lose their XML white space (space, tab, LF, CR) at both ends and a run
  // of white space only yields no event. End tags must always match the innermost open element.
  explicit PullReader(std::string_view document, bool trim_text = true);

  // The next event. False on a failure, whose description error() then holds; the reader stays
  // failed. At the end of input every call gives eof (open elements are not an error).
  bool next(Event& ev);
  const std::string& error() const noexcept { return error_; }

  // A fault of the document's outline met by the last next(): an element left open at the end of
  // input, no root element, text or a second element after the root. The reader goes on; the
  // format reader decides what it means. Each kind is reported once.
  bool structure_fault_pending() const noexcept { return !structure_fault_.empty(); }
  std::string take_structure_fault() { return std::move(structure_fault_); }
  std::size_t depth() const noexcept { return open_.size(); }
  std::size_t position() const noexcept { return pos_; }

 private:
  bool fail(std::string description);
  bool markup(Event& ev);
  bool text_or_reference(Event& ev);
  bool start_tag(Event& ev);
  bool end_tag(Event& ev);
  bool bang(Event& ev);
  bool question(Event& ev);
  bool doctype(Event& ev);
  void after_root(std::string_view text);
  void structure_fault(std::string description, bool& reported);

  std::string_view doc_;
  std::size_t pos_ = 0;
  static constexpr std::size_t kUnknown = ~std::size_t{0};
  std::size_t next_lt_ = kUnknown;  // the next '<' at or after pos_ once found (the size when none)
  bool trim_;
  bool failed_ = false;
  std::vector<std::string_view> open_;
  std::string error_;
  bool root_seen_ = false;
  bool root_closed_ = false;
  bool end_reported_ = false;
  bool trailing_reported_ = false;
  bool second_root_reported_ = false;
  std::string structure_fault_;
};

// The attributes of a start or empty tag in document order, into `out` (cleared first). On a
// fault, its description ("position N: ...", duplicated names included) and `out` holds those
// read before it.
std::optional<std::string> read_attributes(const Event& ev, std::vector<RawAttribute>& out);

// The part after the last ':' (the whole name when there is none).
inline std::string_view local_name(std::string_view qname) noexcept {
  const std::size_t c = qname.rfind(':');
  return c == std::string_view::npos ? qname : qname.substr(c + 1);
}

// A text run as text: checked to be UTF-8 and appended to `out` (a run holds no reference, the
// reader splits them off). None on success, else the fault's description.
std::optional<std::string> unescape_text_event(std::string_view run, std::string& out);

// A reference event's character, appended to `out`: "#" digits or "#x" hex digits, or one of the
// five predefined entities (case-sensitive). None on success, else "invalid character reference:
// ...", "cannot decode input using UTF-8: ..." or "unrecognized entity `NAME`".
std::optional<std::string> resolve_general_ref(std::string_view name, std::string& out);

// An attribute value as it reads: UTF-8 checked, then the five predefined entities and numeric
// references resolved. `out` is `raw` itself when it holds no '&', else a view of `scratch`.
std::optional<std::string> decode_attribute_value(std::string_view raw, std::string& scratch, std::string_view& out);

// A text in double quotes for messages: backslash before '"' and '\', \t \r \n \0, other control
// characters as \u{hex}; invalid UTF-8 sequences become U+FFFD.
std::string debug_quoted(std::string_view text);

// Strips the Unicode White_Space characters from both ends of a UTF-8 text.
std::string_view trim_unicode_space(std::string_view text) noexcept;

// ASCII lower case of a text.
std::string ascii_lower(std::string_view text);

}  // namespace qvx::io::xml
