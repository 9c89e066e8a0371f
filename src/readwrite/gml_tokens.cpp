// The GML lexical layer: tokens, scalar values, character references and nested lists.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readwrite/gml.hpp"
#include "readwrite/gml_text.hpp"
#include "runtime/float_text.hpp"
#include "runtime/interrupt_unlocked.hpp"

namespace qvx::io {

namespace rt = qvx::runtime;

namespace gml_detail {

// Turns GML text into tokens, tokens into values, and bracketed runs of tokens into nested maps.
// The code-point helpers underneath advance by at least one byte even on broken UTF-8, which is
// what lets the loops built on them end; decoding needs an index inside the text. The tokenizer
// resolves backslashes only, while character references stay as written until a value is decoded.
// Lists are read from the finished token vector by recursion, each level handing back the index at
// which its caller resumes.
std::pair<std::uint32_t, std::size_t> decode_at(std::string_view s, std::size_t i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  // A stray continuation byte or a sequence cut off by the end of the text counts as one broken
  // byte.
  if (len == 1 || i + len > s.size()) return {0xFFFD, 1};
  // The mask keeps the lead byte's payload: for E2 82 AC the length is 3 and the mask 0x0F, giving
  // 2, then 0x82, then 0x20AC.
  std::uint32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // Only the lead byte is consumed, so a quote or bracket after it is still seen as itself.
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len};
}

bool is_white_space(std::uint32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Runs forward only, noting where the first and last other characters lie; first staying at the
// size means there were none. For " 1 " it finds 1 and 2 and returns "1".
std::string_view trim_white_space(std::string_view s) noexcept {
  std::size_t first = s.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto [cp, len] = decode_at(s, i);
    if (!is_white_space(cp)) {
      if (first == s.size()) first = i;
      last = i + len;
    }
    i += len;
  }
  return first == s.size() ? std::string_view() : s.substr(first, last - first);
}

// Expects a valid scalar value and doesn't check it; numeric_reference filters out the others. For
// 0xE9 it writes C3 A9.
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

}  // namespace gml_detail

using gml_detail::decode_at;
using gml_detail::is_white_space;

std::vector<GmlToken> tokenize_gml(std::string_view text) {
  std::vector<GmlToken> out;
  const std::size_t n = text.size();
  out.reserve(n / 6);
  // The mark is not white space, so left in place it would join the first bare token and "graph"
  // would not be recognised.
  std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  // The readers tokenize without the lock: a pending signal ends the read between tokens.
  qvx::runtime::UnlockedInterruptTicker ticker;
  while (i < n) {
    ticker.tick();
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
        ++i;
        continue;
      }
    } else if (const auto [cp, len] = decode_at(text, i); is_white_space(cp)) {
      i += len;
      continue;
    }
    if (c == '"') {
      // The token is kept even when empty or cut off by the end of the text, so keys and values
      // stay paired.
      GmlToken t{std::string(), true};
      ++i;
      while (i < n) {
        const char d = text[i];
        if (d == '\\') {
          // The next character, whole, taken literally; a final backslash is dropped.
          if (i + 1 < n) {
            // Taking the whole code point keeps a multi-byte character in one piece. An escaped
            // quote is added here without ending the string, and \n gives a plain n.
            const std::size_t l = decode_at(text, i + 1).second;
            t.text.append(text.substr(i + 1, l));
            i += 1 + l;
          } else {
            ++i;
          }
          continue;
        }
        ++i;
        if (d == '"') break;
        t.text.push_back(d);
      }
      out.push_back(std::move(t));
    } else if (c == '#') {
      // Only a token's start leads here, so a#b remains one token.
      const std::size_t lf = text.find('\n', i);
      i = lf == std::string_view::npos ? n : lf + 1;
    } else if (c == '[' || c == ']') {
      out.push_back(GmlToken{std::string(1, c), false});
      ++i;
    } else {
      // The first character is already known to be no space, quote or bracket, so the token has at
      // least one byte and the outer loop advances.
      const std::size_t start = i;
      while (i < n) {
        const char d = text[i];
        if (d == '"' || d == '[' || d == ']') break;
        const auto b = static_cast<unsigned char>(d);
        if (b > ' ' && b < 0x80) {  // printable ASCII is never white space
          ++i;
          continue;
        }
        const auto [dc, dl] = decode_at(text, i);
        if (is_white_space(dc)) break;
        i += dl;
      }
      out.push_back(GmlToken{std::string(text.substr(start, i - start)), false});
    }
  }
  return out;
}

namespace {

// The code of a "#..." reference name (after the '#'), when it is a valid scalar value.
std::optional<std::uint32_t> numeric_reference(std::string_view rest) {
  unsigned base = 10;
  if (!rest.empty() && (rest[0] == 'x' || rest[0] == 'X')) {
    base = 16;
    rest.remove_prefix(1);
  }
  // One plus sign is accepted, so &#+65; decodes to A.
  if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : rest) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    v = v * base + d;
    // Checked at each digit: v stays within 32 bits before the next multiplication, so the 64-bit
    // value can't overflow however long the digits run.
    if (v > 0xFFFFFFFFULL) return std::nullopt;
  }
  // Surrogates and values past the Unicode range have no valid UTF-8 form, so such references stay
  // as written.
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// The decimal float literal: sign, digits with an optional point (one digit at least), exponent.
bool is_decimal_literal(std::string_view s) noexcept {
  // Accepts 1. and .5 and +2e-3; refuses a lone point, 1e and 1x.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

// One pass, with decoded output never read again: &amp;lt; becomes &lt; and not a bare <.
std::string gml_unescape_string(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '&') {
      out.push_back(s[i++]);
      continue;
    }
    const std::size_t semi = s.find(';', i + 1);
    // Without a further semicolon no reference can be complete, so the rest is copied whole.
    if (semi == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    const std::string_view name = s.substr(i + 1, semi - i - 1);
    std::optional<std::uint32_t> cp;
    if (!name.empty() && name[0] == '#') cp = numeric_reference(name.substr(1));
    else if (name == "lt") cp = '<';
    else if (name == "gt") cp = '>';
    else if (name == "amp") cp = '&';
    else if (name == "quot") cp = '"';
    else if (name == "apos") cp = '\'';
    if (cp) gml_detail::append_utf8(out, *cp);
    else out.append(s.substr(i, semi - i + 1));
    i = semi + 1;
  }
  return out;
}

// Integers are tried first, so digits too large for 64 bits fall through to a float. A quoted 5
// stays a string, and so does 1e999, which isn't finite.
rt::CgseValue parse_gml_scalar(const GmlToken& t) {
  const std::string_view s = t.text;
  if (!t.quoted && !s.empty() && ((s[0] >= '0' && s[0] <= '9') || s[0] == '+' || s[0] == '-' || s[0] == '.')) {
    if (const auto i = rt::parse_int64_text(s)) return rt::CgseValue::from_int(*i);
    // The literal is checked here: the float core also takes the inf and nan words.
    if (is_decimal_literal(s)) {
      if (const auto f = rt::parse_float_text(s); f && std::isfinite(*f)) return rt::CgseValue::from_float(*f);
    }
  }
  return rt::CgseValue::from_string(gml_unescape_string(s));
}

// Depth-counted: a list past kGmlMaxDepth stops the read instead of the stack.
GmlList parse_gml_list(const std::vector<GmlToken>& tokens, std::size_t i, int level) {
  GmlList r;
  const std::size_t n = tokens.size();
  // Not a list: closed stays false and next stays at i.
  if (i >= n || !gml_opens(tokens[i])) {
    r.next = i;
    return r;
  }
  if (level > kGmlMaxDepth) {
    r.too_deep = true;
    r.next = i;
    return r;
  }
  std::size_t j = i + 1;
  while (j < n) {
    if (gml_closes(tokens[j])) {
      r.closed = true;
      r.next = j + 1;
      return r;
    }
    const std::string& key = tokens[j].text;
    if (j + 1 >= n) {
      r.next = j + 1;
      return r;
    }
    // A key without a value is dropped: "[ a 1 b ]" gives a map with only a, and the next turn
    // closes the list.
    if (gml_closes(tokens[j + 1])) {
      j += 1;
    } else if (gml_opens(tokens[j + 1])) {
      GmlList sub = parse_gml_list(tokens, j + 1, level + 1);
      // The partial inner map is dropped and its state passed up, so the outermost caller learns
      // whether depth or the end of the tokens stopped the read.
      if (sub.too_deep || !sub.closed) {
        r.too_deep = sub.too_deep;
        r.next = sub.next;
        return r;
      }
      r.map.insert(key, rt::CgseValue::from_map(std::move(sub.map)));
      j = sub.next;
    } else {
      r.map.insert(key, parse_gml_scalar(tokens[j + 1]));
      j += 2;
    }
  }
  r.next = j;
  return r;
}

}  // namespace qvx::io
