#pragma once
// A 16-byte owned UTF-8 text: up to 15 bytes live inline, longer texts in one heap block that
// starts with its length. The last byte is the tag, so a containing union (CgseValue) can share it
// and tell texts from its other kinds. A text can also be absent, which node tables use for holes.
// All const members only read, so any number of threads may read one text at once.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace qvx::runtime::detail {

class CompactText {
 public:
  static constexpr std::size_t kInlineCapacity = 15;
  // Tags of the last byte. Inline texts carry 0x80 | length; values below 0x40 are free for the
  // kinds of an enclosing tagged union.
  static constexpr std::uint8_t kInlineBit = 0x80;
  static constexpr std::uint8_t kHeapTag = 0x40;
  static constexpr std::uint8_t kAbsentTag = 0x41;

  static constexpr bool is_text_tag(std::uint8_t tag) noexcept { return tag >= kHeapTag && tag != kAbsentTag; }

  CompactText() noexcept { set_absent(); }
  explicit CompactText(std::string_view s) { init(s); }
  CompactText(const CompactText& o) { copy_from(o); }
  CompactText(CompactText&& o) noexcept {
    std::memcpy(raw_, o.raw_, sizeof raw_);
    o.set_absent();
  }
  CompactText& operator=(const CompactText& o) {
    if (this != &o) {
      CompactText tmp(o);
      swap(tmp);
    }
    return *this;
  }
  CompactText& operator=(CompactText&& o) noexcept {
    if (this != &o) {
      release();
      std::memcpy(raw_, o.raw_, sizeof raw_);
      o.set_absent();
    }
    return *this;
  }
  ~CompactText() { release(); }

  void swap(CompactText& o) noexcept {
    unsigned char t[16];
    std::memcpy(t, raw_, 16);
    std::memcpy(raw_, o.raw_, 16);
    std::memcpy(o.raw_, t, 16);
  }

  bool absent() const noexcept { return tag() == kAbsentTag; }
  bool is_inline() const noexcept { return (tag() & kInlineBit) != 0; }
  // The text; empty for an absent text.
  std::string_view view() const noexcept {
    std::uint8_t t = tag();
    if (t & kInlineBit) return {reinterpret_cast<const char*>(raw_), static_cast<std::size_t>(t & 0x0F)};
    if (t == kHeapTag) {
      const unsigned char* block = heap_block();
      std::uint64_t len;
      std::memcpy(&len, block, sizeof len);
      return {reinterpret_cast<const char*>(block + sizeof len), static_cast<std::size_t>(len)};
    }
    return {};
  }
  void reset() noexcept {
    release();
    set_absent();
  }
  void assign(std::string_view s) {
    CompactText tmp(s);
    swap(tmp);
  }

  std::uint8_t tag() const noexcept { return raw_[15]; }
  // Whether this inline text sorts at or before the inline text `o` (byte-wise, a proper prefix
  // first), both inline. Their unused bytes are zero, so the 15 text bytes read as big-endian
  // numbers order as the texts do, except that a prefix ties with a longer text that continues
  // with NUL bytes: the length settles that tie.
  bool inline_sorts_at_or_before(const CompactText& o) const noexcept {
    std::uint64_t a[2], b[2];
    std::memcpy(a, raw_, sizeof a);
    std::memcpy(b, o.raw_, sizeof b);
    const std::uint64_t ah = __builtin_bswap64(a[0]), bh = __builtin_bswap64(b[0]);
    if (ah != bh) return ah < bh;
    // The tag byte (0x80 | length) ends the second word: the lengths decide a tie of the texts.
    return __builtin_bswap64(a[1]) <= __builtin_bswap64(b[1]);
  }

 private:
  void init(std::string_view s);
  void copy_from(const CompactText& o);
  void release() noexcept;
  void set_absent() noexcept {
    std::memset(raw_, 0, sizeof raw_);
    raw_[15] = kAbsentTag;
  }
  unsigned char* heap_block() const noexcept {
    unsigned char* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }

  alignas(8) unsigned char raw_[16];
};

static_assert(sizeof(CompactText) == 16);

}  // namespace qvx::runtime::detail
