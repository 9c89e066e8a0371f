/*
 * Splits an XML document held in memory into events, one for each call of next(), and decodes
 * attributes and references only when asked. The event texts are views into the document, which
 * has to outlive them. Ill-formed markup ends the reading for good, whereas a fault in the
 * document's structure, such as a second root, is only recorded and reading goes on. The tag
 * handlers share the stack of open elements and the root flags, from which those faults are
 * judged. Attributes travel raw in a tag's event: read_attributes splits them and
 * decode_attribute_value resolves each value.
 */
#include "readwrite/xml/pull_reader.hpp"

#include <cstring>
#include <unordered_set>
#include <utility>

#include "readwrite/text_lines.hpp"

namespace qvx::io::xml {

namespace {

constexpr std::string_view kTagNotClosed = "syntax error: tag not closed: `>` not found before end of input";

inline bool is_xml_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Strips only the four blanks of XML, unlike trim_unicode_space below; a text of blanks alone
// gives an empty view.
std::string_view trim_xml_space(std::string_view s) noexcept {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && is_xml_space(s[a])) ++a;
  while (b > a && is_xml_space(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Where `needle` starts in doc at or after `from`, or npos.
std::size_t find_from(std::string_view doc, std::string_view needle, std::size_t from) noexcept {
  return from > doc.size() ? std::string_view::npos : doc.find(needle, from);
}

// The lead byte carries the top bits and each following byte six more: U+20AC becomes E2 82 AC.
// The caller has already ruled out surrogates and values above 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf8_fault_text(const qvx::io::Utf8Fault& f) { return "cannot decode input using UTF-8: " + f.text(); }

// Takes the name with its leading `#`, which the caller has checked, and returns an error text or
// nothing; `out` is written only on success. `#x41` leaves the digits `41`, value 0x41, and
// appends `A`. Only a small `x` selects hexadecimal: in `#X41` the `X` is reported as an invalid
// digit.
std::optional<std::string> char_reference(std::string_view name, std::string& out) {
  std::string_view digits = name.substr(1);
  const bool hex = !digits.empty() && digits[0] == 'x';
  if (hex) digits.remove_prefix(1);
  // Tested ahead of the digit loop, which would report a sign as an invalid digit.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
    return std::string("invalid character reference: unexpected number sign");
  if (digits.empty()) return std::string("invalid character reference: invalid number: cannot parse integer from empty string");
  std::uint64_t cp = 0;
  bool too_large = false;
  for (char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::string("invalid character reference: invalid number: invalid digit found in string");
    // Past the Unicode range the digits are still checked, but the value is no longer needed.
    if (!too_large) {
      // cp is at most 0x10FFFF before this step, so the product cannot overflow 64 bits however
      // many digits follow.
      cp = cp * (hex ? 16 : 10) + d;
      if (cp > 0x10FFFF) too_large = true;
    }
  }
  // Surrogates (0xD800 to 0xDFFF) lie within the range but have no UTF-8 form, so they are refused
  // along with values that are too large.
  if (too_large || (cp >= 0xD800 && cp <= 0xDFFF))
    return "invalid character reference: `" + std::string(digits) + "` is not a valid codepoint";
  if (cp == 0) return std::string("invalid character reference: 0x0 character is not allowed");
  append_utf8(out, static_cast<std::uint32_t>(cp));
  return std::nullopt;
}

std::string position_text(std::size_t pos) { return "position " + std::to_string(pos); }

// The length of the White_Space character that ends just before p (0 when none), for valid UTF-8.
std::size_t white_space_before(const char* begin, const char* p) noexcept {
  const std::size_t avail = static_cast<std::size_t>(p - begin);
  if (avail == 0) return 0;
  const auto last = static_cast<unsigned char>(p[-1]);
  if (last < 0x80) return (last == ' ' || (last >= 0x09 && last <= 0x0D)) ? 1 : 0;
  // The width found must equal the step back, so that only a character ending exactly at p counts.
  // Two bytes are tried before three.
  if (avail >= 2 && qvx::io::white_space_at(p - 2, p) == 2) return 2;
  if (avail >= 3 && qvx::io::white_space_at(p - 3, p) == 3) return 3;
  return 0;
}

}  // namespace

// A leading byte order mark is stepped over, not cut off, so every position still counts from the
// first byte of the document.
PullReader::PullReader(std::string_view document, bool trim_text) : doc_(document), trim_(trim_text) {
  if (doc_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

// Returns false so that a handler can leave with `return fail(...)`. Once failed_ is set, next()
// gives no further event.
bool PullReader::fail(std::string description) {
  failed_ = true;
  error_ = std::move(description);
  return false;
}

// Each kind of fault has its own `reported` flag and is recorded once. A later fault of another
// kind replaces the text in structure_fault_.
void PullReader::structure_fault(std::string description, bool& reported) {
  if (reported) return;
  reported = true;
  structure_fault_ = std::move(description);
}

// Characters outside every element once the root has closed: white space and markup only.
void PullReader::after_root(std::string_view text) {
  // The test of open_ keeps the content of a second root from being reported as trailing text as
  // well.
  if (root_closed_ && open_.empty() && !trim_xml_space(text).empty())
    structure_fault("text after the root element", trailing_reported_);
}

// Returns false only on a failure. The end of input is a success that yields a default Event,
// again on each further call. The loop repeats only when a run turns out blank after trimming.
bool PullReader::next(Event& ev) {
  if (failed_) return false;
  for (;;) {
    if (pos_ >= doc_.size()) {
      // An element left open is reported in preference to a missing root; both share
      // end_reported_, so calls repeated at the end add nothing.
      if (!open_.empty())
        structure_fault("element `" + std::string(open_.back()) + "` left open at end of input", end_reported_);
      else if (!root_seen_)
        structure_fault("no root element", end_reported_);
      ev = Event{};
      return true;
    }
    const char c = doc_[pos_];
    if (c == '<') return markup(ev);
    if (c != '&') {
      // A run up to the next markup or reference.
      const char* base = doc_.data();
      const char* p = base + pos_;
      const char* end = base + doc_.size();
      // The next '<' is remembered: a long text of many references must not search the rest of
      // the document once per reference.
      if (next_lt_ == kUnknown || next_lt_ < pos_) {
        const void* lt = std::memchr(p, '<', static_cast<std::size_t>(end - p));
        next_lt_ = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - base) : doc_.size();
      }
      // next_lt_ stays valid while it is not behind pos_. In `a&lt;b<c>` it is found once, at 6,
      // and serves both the run `a` and the run `b`, while the reference between them becomes an
      // event of its own.
      const char* stop = base + next_lt_;
      const void* amp = std::memchr(p, '&', static_cast<std::size_t>(stop - p));
      if (amp) stop = static_cast<const char*>(amp);
      std::string_view run(p, static_cast<std::size_t>(stop - p));
      pos_ = static_cast<std::size_t>(stop - base);
      if (root_closed_) after_root(run);
      if (trim_) {
        // Each run is trimmed by itself, so blanks next to a reference go too: `a &amp; b` yields
        // `a`, the reference and `b`. A run of blanks alone gives no event.
        run = trim_xml_space(run);
        if (run.empty()) continue;
      }
      ev = Event{};
      ev.kind = EventKind::text;
      ev.text = run;
      return true;
    }
    return text_or_reference(ev);
  }
}

// Despite its name it handles references only. The event carries the bytes between `&` and `;`
// unresolved, `#65` for `&#65;`; resolve_general_ref turns them into text.
bool PullReader::text_or_reference(Event& ev) {
  // doc_[pos_] is '&': the name runs to the ';', which must come before another '&' or '<'.
  std::size_t i = pos_ + 1;
  while (i < doc_.size() && doc_[i] != ';' && doc_[i] != '&' && doc_[i] != '<') ++i;
  if (i >= doc_.size())
    return fail("ill-formed document: entity or character reference not closed: `;` not found before end of input");
  if (doc_[i] != ';')
    return fail(std::string("ill-formed document: entity or character reference not closed: `;` not found before `") +
                doc_[i] + "`");
  ev = Event{};
  ev.kind = EventKind::reference;
  ev.name = doc_.substr(pos_ + 1, i - pos_ - 1);
  pos_ = i + 1;
  // A reference after the root counts as text whatever it stands for, so a non-blank `&` is passed
  // to get through the blank test.
  if (root_closed_) after_root("&");
  return true;
}

bool PullReader::markup(Event& ev) {
  if (pos_ + 1 >= doc_.size()) return fail(std::string(kTagNotClosed));
  switch (doc_[pos_ + 1]) {
    case '/': return end_tag(ev);
    case '!': return bang(ev);
    case '?': return question(ev);
    default: return start_tag(ev);
  }
}

// Splits the tag into its name and the raw rest. The attributes are not checked here beyond the
// pairing of their quotes; read_attributes does that.
bool PullReader::start_tag(Event& ev) {
  // The tag ends at the first '>' outside a quoted attribute value.
  std::size_t i = pos_ + 1;
  const std::size_t n = doc_.size();
  while (i < n) {
    const char c = doc_[i];
    if (c == '>') break;
    if (c == '"' || c == '\'') {
      const std::size_t q = doc_.find(c, i + 1);
      if (q == std::string_view::npos) return fail(std::string(kTagNotClosed));
      i = q + 1;
      continue;
    }
    ++i;
  }
  if (i >= n) return fail(std::string(kTagNotClosed));
  std::string_view content = doc_.substr(pos_ + 1, i - pos_ - 1);
  // A `/` just before the closing `>` marks an empty element and is cut off first, so that `<a/>`
  // has the name `a` and not `a/`.
  const bool empty = !content.empty() && content.back() == '/';
  if (empty) content.remove_suffix(1);
  std::size_t name_len = 0;
  while (name_len < content.size() && !is_xml_space(content[name_len])) ++name_len;
  // Reached for `<>` and for a blank straight after the `<`.
  if (name_len == 0) return fail("syntax error: unknown or missed symbol in markup");
  ev = Event{};
  ev.kind = empty ? EventKind::empty : EventKind::start;
  ev.name = content.substr(0, name_len);
  ev.attrs = content.substr(name_len);
  // The document position of the first byte after the name: for `<a b="1">` at position 0 this is
  // 2, the blank, and read_attributes then places `b` at 3.
  ev.attrs_pos = pos_ + 1 + name_len;
  // With no element open, this tag stands at root level. An empty root is never pushed and gets no
  // end tag, so it has to close the root here; otherwise end_tag does it.
  if (open_.empty()) {
    if (root_closed_) structure_fault("second root element `" + std::string(ev.name) + "`", second_root_reported_);
    root_seen_ = true;
    if (empty) root_closed_ = true;
  }
  if (!empty) open_.push_back(ev.name);
  pos_ = i + 1;
  return true;
}

// Blanks are allowed after the name but not before it: `</a >` closes `a`, while `</ a>` does not
// match. The name must equal the innermost open one, so open_ shrinks strictly in reverse order of
// opening.
bool PullReader::end_tag(Event& ev) {
  const std::size_t gt = doc_.find('>', pos_ + 2);
  if (gt == std::string_view::npos) return fail(std::string(kTagNotClosed));
  std::string_view name = doc_.substr(pos_ + 2, gt - pos_ - 2);
  while (!name.empty() && is_xml_space(name.back())) name.remove_suffix(1);
  if (open_.empty())
    return fail("ill-formed document: close tag `</" + std::string(name) + ">` does not match any open tag");
  if (open_.back() != name)
    return fail("ill-formed document: expected `</" + std::string(open_.back()) + ">`, but `</" + std::string(name) +
                ">` was found");
  open_.pop_back();
  if (open_.empty()) root_closed_ = true;
  ev = Event{};
  ev.kind = EventKind::end;
  ev.name = name;
  pos_ = gt + 1;
  return true;
}

bool PullReader::bang(Event& ev) {
  const std::string_view rest = doc_.substr(pos_);
  if (rest.substr(0, 4) == "<!--") {
    // The search begins after the opening four bytes, so the dashes of `<!-->` cannot serve as the
    // closing ones too.
    const std::size_t e = find_from(doc_, "-->", pos_ + 4);
    if (e == std::string_view::npos) return fail("syntax error: comment not closed: `-->` not found before end of input");
    ev = Event{};
    ev.kind = EventKind::comment;
    ev.text = doc_.substr(pos_ + 4, e - pos_ - 4);
    pos_ = e + 3;
    return true;
  }
  if (rest.substr(0, 9) == "<![CDATA[") {
    const std::size_t e = find_from(doc_, "]]>", pos_ + 9);
    if (e == std::string_view::npos) return fail("syntax error: CDATA not closed: `]]>` not found before end of input");
    ev = Event{};
    ev.kind = EventKind::cdata;
    ev.text = doc_.substr(pos_ + 9, e - pos_ - 9);
    pos_ = e + 3;
    // Any non-empty section after the root counts as text, even one of blanks, so a fixed
    // non-blank string is passed instead of the content.
    if (root_closed_ && !ev.text.empty()) after_root("<![CDATA[");
    return true;
  }
  // The keyword is matched in any letter case; the two comparisons above are exact.
  if (rest.size() >= 9 && ascii_lower(rest.substr(2, 7)) == "doctype") return doctype(ev);
  return fail("syntax error: unknown or missed symbol in markup");
}

bool PullReader::doctype(Event& ev) {
  // Skipped unread: only its extent is found. Quoted literals, comments and the brackets of an
  // internal subset are stepped over, so a '>' inside any of them does not end it.
  constexpr std::string_view kNotClosed = "syntax error: DOCTYPE not closed: `>` not found before end of input";
  // Starts just past the nine bytes of `<!DOCTYPE`.
  std::size_t i = pos_ + 9;
  std::size_t depth = 0;
  const std::size_t n = doc_.size();
  while (i < n) {
    const char c = doc_[i];
    if (c == '"' || c == '\'') {
      const std::size_t q = doc_.find(c, i + 1);
      if (q == std::string_view::npos) return fail(std::string(kNotClosed));
      i = q + 1;
      continue;
    }
    // Comments are recognised only within the brackets. Stepping over them whole matters for their
    // quotes: the apostrophe in `<!-- don't -->` would otherwise open a literal.
    if (depth > 0 && c == '<' && doc_.substr(i, 4) == "<!--") {
      const std::size_t e = find_from(doc_, "-->", i + 4);
      if (e == std::string_view::npos) return fail(std::string(kNotClosed));
      i = e + 3;
      continue;
    }
    // In `<!DOCTYPE a [<!ELEMENT b ANY>]>` the first `>` is met at depth 1 and passed over; the
    // `]` brings the depth back to 0 and the last `>` ends the declaration.
    if (c == '[') ++depth;
    else if (c == ']' && depth > 0) --depth;
    else if (c == '>' && depth == 0) break;
    ++i;
  }
  if (i >= n) return fail(std::string(kNotClosed));
  ev = Event{};
  ev.kind = EventKind::doctype;
  ev.text = doc_.substr(pos_ + 9, i - pos_ - 9);
  pos_ = i + 1;
  return true;
}

bool PullReader::question(Event& ev) {
  const std::size_t e = find_from(doc_, "?>", pos_ + 2);
  if (e == std::string_view::npos)
    return fail("syntax error: processing instruction not closed: `?>` not found before end of input");
  const std::string_view content = doc_.substr(pos_ + 2, e - pos_ - 2);
  ev = Event{};
  // The name must be exactly `xml`, so `<?xml-stylesheet ...?>` is an instruction. Where a
  // declaration stands in the document is not checked here.
  ev.kind = (content.substr(0, 3) == "xml" && (content.size() == 3 || is_xml_space(content[3])))
                ? EventKind::declaration
                : EventKind::instruction;
  ev.text = content;
  pos_ = e + 2;
  return true;
}

// Returns nothing on success, else a message with a position in the document, leaving in `out` the
// attributes read before the fault. Values stay undecoded. With attrs ` b="1" c='2'` and attrs_pos
// 2, `b` is recorded at 3 and `c` at 9.
std::optional<std::string> read_attributes(const Event& ev, std::vector<RawAttribute>& out) {
  out.clear();
  const std::string_view s = ev.attrs;
  const std::size_t base = ev.attrs_pos;
  const std::size_t n = s.size();
  std::unordered_set<std::string_view> seen;  // used from 16 attributes on; fewer are compared in turn
  std::size_t i = 0;
  for (;;) {
    while (i < n && is_xml_space(s[i])) ++i;
    if (i == n) return std::nullopt;
    const std::size_t k0 = i;
    while (i < n && !is_xml_space(s[i]) && s[i] != '=') ++i;
    if (i == k0) return position_text(base + i) + ": attribute name missing before `=`";
    const std::string_view key = s.substr(k0, i - k0);
    while (i < n && is_xml_space(s[i])) ++i;
    if (i == n || s[i] != '=')
      return position_text(base + i) + ": attribute key must be directly followed by `=` or space";
    ++i;
    while (i < n && is_xml_space(s[i])) ++i;
    if (i == n) return position_text(base + i) + ": `=` must be followed by an attribute value";
    const char q = s[i];
    if (q != '"' && q != '\'')
      return position_text(base + i) + ": attribute value must be enclosed in `\"` or `'`";
    // Only the same kind of quote closes the value, so `"it's"` is read whole.
    const std::size_t close = s.find(q, i + 1);
    if (close == std::string_view::npos)
      return position_text(base + i) + ": missing closing quote `" + std::string(1, q) + "` in attribute value";
    const RawAttribute attr{key, s.substr(i + 1, close - i - 1), base + k0};
    i = close + 1;
    // A repeated name: compared in turn while few, through a set from 16 on (a tag of many
    // attributes must not cost their square).
    const RawAttribute* previous = nullptr;
    if (out.size() < 16) {
      for (const RawAttribute& a : out)
        if (a.name == key) {
          previous = &a;
          break;
        }
    } else {
      // The set is empty only when the 17th attribute arrives: the 16 names before it are put in
      // then, and each later name adds itself. A failed insertion means a repeat, and only then is
      // the list searched for the earlier position.
      if (seen.empty())
        for (const RawAttribute& a : out) seen.insert(a.name);
      if (!seen.insert(key).second)
        for (const RawAttribute& a : out)
          if (a.name == key) {
            previous = &a;
            break;
          }
    }
    if (previous != nullptr)
      return position_text(attr.pos) + ": duplicated attribute, previous declaration at position " +
             std::to_string(previous->pos);
    out.push_back(attr);
  }
}

// Nothing is unescaped, since next() has already split the references off; the run is only checked
// and appended. Appending lets a caller gather runs and resolved references into one string, which
// a faulty run leaves unchanged.
std::optional<std::string> unescape_text_event(std::string_view run, std::string& out) {
  if (auto f = qvx::io::check_utf8(run)) return utf8_fault_text(*f);
  out.append(run);
  return std::nullopt;
}

std::optional<std::string> resolve_general_ref(std::string_view name, std::string& out) {
  if (!name.empty() && name[0] == '#') return char_reference(name, out);
  // Checked before the comparisons so that the name quoted in the error message is valid UTF-8.
  if (auto f = qvx::io::check_utf8(name)) return utf8_fault_text(*f);
  // Zero means that no name matched; none of the five entities stands for it.
  char c = 0;
  if (name == "lt") c = '<';
  else if (name == "gt") c = '>';
  else if (name == "amp") c = '&';
  else if (name == "apos") c = '\'';
  else if (name == "quot") c = '"';
  if (c == 0) return "unrecognized entity `" + std::string(name) + "`";
  out.push_back(c);
  return std::nullopt;
}

// Without a `&` the result is a view of `raw` and nothing is copied. Otherwise it is a view of
// `scratch`, good only until that string changes, as it does when the next value is decoded into
// it. `a&lt;b` builds `a`, then `a<`, then `a<b`. On an error `out` is left as it was.
std::optional<std::string> decode_attribute_value(std::string_view raw, std::string& scratch, std::string_view& out) {
  if (auto f = qvx::io::check_utf8(raw)) return utf8_fault_text(*f);
  std::size_t amp = raw.find('&');
  if (amp == std::string_view::npos) {
    out = raw;
    return std::nullopt;
  }
  scratch.clear();
  std::size_t from = 0;
  while (amp != std::string_view::npos) {
    scratch.append(raw.substr(from, amp - from));
    const std::size_t semi = raw.find(';', amp + 1);
    const std::size_t next_amp = raw.find('&', amp + 1);
    // A `;` beyond the next `&` belongs to that later reference. `a&b&lt;` is therefore reported
    // as unclosed at 1..3, offsets counted within the value and not the document.
    if (semi == std::string_view::npos || (next_amp != std::string_view::npos && next_amp < semi)) {
      const std::size_t stop = next_amp == std::string_view::npos ? raw.size() : next_amp;
      return "Error while escaping character at range " + std::to_string(amp) + ".." + std::to_string(stop) +
             ": Cannot find ';' after '&'";
    }
    const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    if (auto e = resolve_general_ref(name, scratch)) {
      // Only an unknown entity gets its range put in front: `x&foo;` gives `at 1..6`. Faults of
      // character references pass through unchanged.
      if (e->rfind("unrecognized entity", 0) == 0)
        return "at " + std::to_string(amp) + ".." + std::to_string(semi + 1) + ": " + *e;
      return e;
    }
    from = semi + 1;
    amp = raw.find('&', from);
  }
  scratch.append(raw.substr(from));
  out = scratch;
  return std::nullopt;
}

// Puts a text in double quotes with quotes, backslashes and control characters escaped. Malformed
// bytes become U+FFFD, so any input gives valid UTF-8, and other characters are copied as they
// are.
std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  auto hex_escape = [&](std::uint32_t cp) {
    static const char* digits = "0123456789abcdef";
    char buf[8];
    int k = 0;
    do {
      buf[k++] = digits[cp & 0xF];
      cp >>= 4;
    } while (cp != 0);
    out.append("\\u{");
    while (k > 0) out.push_back(buf[--k]);
    out.push_back('}');
  };
  while (i < n) {
    const unsigned char b0 = p[i];
    if (b0 < 0x80) {
      switch (b0) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\t': out.append("\\t"); break;
        case '\r': out.append("\\r"); break;
        case '\n': out.append("\\n"); break;
        case '\0': out.append("\\0"); break;
        default:
          if (b0 < 0x20 || b0 == 0x7F) hex_escape(b0);
          else out.push_back(static_cast<char>(b0));
      }
      ++i;
      continue;
    }
    // One well-formed sequence, or U+FFFD for the longest prefix that could have begun one.
    std::size_t len = 0;
    std::uint32_t cp = 0;
    // lo and hi bound the second byte only. The narrower limits shut out overlong forms (after E0
    // and F0), surrogates (after ED) and values above 0x10FFFF (after F4). A byte that cannot
    // begin a sequence leaves len at 0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2, cp = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    // k counts the bytes accepted so far, and after a fault only those are skipped, so the
    // offending byte is looked at afresh. E2 82 41 gives one U+FFFD for the first two bytes and
    // then `A`.
    std::size_t k = 1;
    if (len != 0) {
      for (; k < len && i + k < n; ++k) {
        const unsigned char b = p[i + k];
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
        cp = (cp << 6) | (b & 0x3F);
      }
    }
    if (len == 0 || k < len) {
      out.append("\xEF\xBF\xBD");
      i += k;
      continue;
    }
    // U+0080 to U+009F are control characters as well and are escaped like those of ASCII.
    if (cp >= 0x80 && cp <= 0x9F) hex_escape(cp);
    else out.append(text.substr(i, len));
    i += len;
  }
  out.push_back('"');
  return out;
}

// Moves both ends inward over the same bytes without copying. The backward pass is bounded by the
// new start, so a text of white space alone ends as an empty view.
std::string_view trim_unicode_space(std::string_view text) noexcept {
  const char* b = text.data();
  const char* e = b + text.size();
  while (b < e) {
    const std::size_t w = qvx::io::white_space_at(b, e);
    if (w == 0) break;
    b += w;
  }
  while (e > b) {
    const std::size_t w = white_space_before(b, e);
    if (w == 0) break;
    e -= w;
  }
  return std::string_view(b, static_cast<std::size_t>(e - b));
}

// Bytes outside `A` to `Z` are kept, so multi-byte characters survive and the length does not
// change; no locale is involved.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace qvx::io::xml
