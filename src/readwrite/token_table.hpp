#pragma once
// Interning of the tokens of a text by their first appearance, for readers that hand a fill its
// node names already distinct.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/detail/huge_pages.hpp"
#include "classes/node_table.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx::io {

// Token text (borrowed from the input) to its index in order of first appearance: an open-addressed
// table of indices, probed linearly, grown at half load. With decimal slots on, a canonical decimal
// token ("0", or digits without a leading zero) below the cap is found by its value in a direct
// array instead: a text of small integers interns without hashing or probing a large table.
class TokenTable {
 public:
  // For a text of `text_bytes` bytes: the cap keeps the array (4 bytes a value, grown only as far
  // as the largest value met) within the text's own size. Texts past 4 GiB keep the table alone,
  // so that every index fits the array's 32-bit entries.
  void enable_decimal_slots(std::size_t text_bytes) {
    if (text_bytes <= std::uint64_t{0xFFFFFFFF}) decimal_cap_ = text_bytes / 4 + 64;
  }

  std::uint64_t intern(std::string_view t) { return intern_hashed(t, hash_of(t)); }
  // As intern, with `h` the hash of `t` (hash_of(t), as prefetch returned it).
  std::uint64_t intern_hashed(std::string_view t, std::uint64_t h) {
    if (decimal_cap_ != 0) {
      if (const std::optional<std::uint64_t> v = decimal_value(t); v && *v < decimal_cap_) {
        if (*v >= by_value_.size())
          by_value_.resize(std::min<std::uint64_t>(decimal_cap_, std::max<std::uint64_t>(*v + 1, 2 * by_value_.size())), 0);
        std::uint32_t& e = by_value_[*v];
        if (e != 0) return e - 1;
        e = static_cast<std::uint32_t>(tokens_.size() + 1);
        tokens_.push_back(t);
        return tokens_.size() - 1;
      }
    }
    if (2 * (hashed_ + 1) > slots_.size()) grow();
    const Key k = key_of(t);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.index == kEmpty) {
        s = Slot{h, tokens_.size(), k.w1 < kLongTag ? k.w0 : kept_text(t), k.w1};
        tokens_.push_back(t);
        ++hashed_;
        return s.index;
      }
      if (s.hash == h && same_token(s, t, k)) return s.index;
    }
  }
  // The hash intern_hashed takes for `t`.
  static std::uint64_t hash_of(std::string_view t) noexcept { return qvx_classes::NodeTable::name_hash(t); }
  // Asks the cache for the entry intern(t) would read first, without interning, and returns the
  // hash of `t`: a reader that announces its tokens some lines ahead finds their entries loaded
  // when it interns them (intern_hashed, without hashing again).
  std::uint64_t prefetch(std::string_view t) const noexcept {
    if (decimal_cap_ != 0) {
      if (const std::optional<std::uint64_t> v = decimal_value(t); v && *v < decimal_cap_) {
        if (*v < by_value_.size()) qvx::runtime::detail::prefetch_line(by_value_.data() + *v);
        return 0;  // a decimal token is found by its value: no hash is read
      }
    }
    const std::uint64_t h = hash_of(t);
    if (!slots_.empty()) qvx::runtime::detail::prefetch_line(slots_.data() + (h & mask_));
    return h;
  }
  // The second hint for a long token whose entry prefetch(t) asked for some time before: when the
  // first slot it probes holds a text of its hash and length, that text (read by the comparison)
  // is asked for too.
  void prefetch_text(std::string_view t, std::uint64_t h) const noexcept {
    if (t.size() <= kInline || slots_.empty()) return;
    const Slot& s = slots_[h & mask_];
    if (s.index != kEmpty && s.hash == h && s.w1 == (kLongTag | t.size()))
      qvx::runtime::detail::prefetch_line(reinterpret_cast<const char*>(s.w0));
  }
  // Whether prefetch_text has anything to ask for: a token short enough is held in its slot.
  static constexpr bool compares_text(std::string_view t) noexcept { return t.size() > kInline; }
  // The index of a token already interned, without interning it.
  std::optional<std::uint64_t> find(std::string_view t) const {
    if (decimal_cap_ != 0) {
      if (const std::optional<std::uint64_t> v = decimal_value(t); v && *v < decimal_cap_) {
        if (*v >= by_value_.size() || by_value_[*v] == 0) return std::nullopt;
        return by_value_[*v] - 1;
      }
    }
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t h = hash_of(t);
    const Key k = key_of(t);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.index == kEmpty) return std::nullopt;
      if (s.hash == h && same_token(s, t, k)) return s.index;
    }
  }
  std::vector<std::string_view>& tokens() noexcept { return tokens_; }
  // Room for `n` tokens without growing again.
  void reserve(std::size_t n) {
    tokens_.reserve(n);
    while (slots_.size() < 2 * n) grow();
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  // A slot holds what a probe compares, so that matching a token reads no other entry: a token of
  // at most 15 bytes as two words (its bytes, its length in the top byte of the second), a longer
  // one as the address of its text's copy (kept_text) and its length under kLongTag (the copy is
  // compared; a probing token's key holds its own address there).
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t index = kEmpty;
    std::uint64_t w0 = 0;
    std::uint64_t w1 = 0;
  };
  static constexpr std::size_t kInline = 15;
  static constexpr std::uint64_t kLongTag = std::uint64_t{0xFF} << 56;
  struct Key {
    std::uint64_t w0;
    std::uint64_t w1;
  };
  static std::uint64_t load8(const char* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static std::uint64_t load4(const char* p) noexcept {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  // The words a slot holds for `t`. Short tokens are loaded in overlapping fixed-size pieces (no
  // byte outside the token is read).
  static Key key_of(std::string_view t) noexcept {
    const std::size_t n = t.size();
    const char* p = t.data();
    if (n > kInline) return Key{reinterpret_cast<std::uintptr_t>(p), kLongTag | n};
    const std::uint64_t len = static_cast<std::uint64_t>(n) << 56;
    if (n >= 8) {
      const std::uint64_t rest = n == 8 ? 0 : load8(p + n - 8) >> (8 * (16 - n));
      return Key{load8(p), rest | len};
    }
    std::uint64_t w = 0;
    if (n >= 4) {
      w = load4(p) | load4(p + n - 4) << (8 * (n - 4));
    } else if (n > 0) {
      const auto b = [p](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
      w = b(0) | b(n / 2) << (8 * (n / 2)) | b(n - 1) << (8 * (n - 1));
    }
    return Key{w, len};
  }
  // The value of a canonical decimal token of at most 10 digits, else none.
  static std::optional<std::uint64_t> decimal_value(std::string_view t) noexcept {
    if (t.empty() || t.size() > 10 || (t[0] == '0' && t.size() > 1)) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : t) {
      if (c < '0' || c > '9') return std::nullopt;
      v = 10 * v + static_cast<std::uint64_t>(c - '0');
    }
    return v;
  }
  static bool same_token(const Slot& s, std::string_view t, const Key& k) noexcept {
    if (s.w1 != k.w1) return false;
    if (k.w1 < kLongTag) return s.w0 == k.w0;
    return same_long_text(reinterpret_cast<const char*>(s.w0), t.data(), t.size());
  }
  // Two texts of n > kInline bytes compared a word at a time, the last word overlapping the one
  // before it: no byte outside either text is read.
  static bool same_long_text(const char* a, const char* b, std::size_t n) noexcept {
    std::uint64_t diff = load8(a + n - 8) ^ load8(b + n - 8);
    for (std::size_t i = 0; i + 8 < n; i += 8) diff |= load8(a + i) ^ load8(b + i);
    return diff == 0;
  }
  // A copy of a long token's text, which its slot compares with: the copies of all long tokens
  // lie packed together, so that a comparison reads a small block that stays cached rather than
  // the token's first appearance somewhere in a large text.
  std::uint64_t kept_text(std::string_view t) {
    if (kept_left_ < t.size()) {
      const std::size_t size = std::max(kKeptBlock, t.size());
      kept_.push_back(std::make_unique<char[]>(size));
      kept_next_ = kept_.back().get();
      kept_left_ = size;
    }
    char* at = kept_next_;
    std::memcpy(at, t.data(), t.size());
    kept_next_ += t.size();
    kept_left_ -= t.size();
    return reinterpret_cast<std::uintptr_t>(at);
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    // Probes land anywhere in a large table: huge pages spare them most TLB misses.
    const std::size_t size = old.empty() ? 64 : 2 * old.size();
    slots_.reserve(size);
    qvx_classes::detail::advise_huge_pages_of(slots_);
    slots_.assign(size, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.index == kEmpty) continue;
      std::size_t i = s.hash & mask_;
      while (slots_[i].index != kEmpty) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<std::string_view> tokens_;
  std::size_t hashed_ = 0;  // tokens in the hash table
  std::uint64_t decimal_cap_ = 0;  // 0: decimal slots off
  std::vector<std::uint32_t> by_value_;  // value -> index + 1, 0 for a value not met
  static constexpr std::size_t kKeptBlock = std::size_t{1} << 16;
  std::vector<std::unique_ptr<char[]>> kept_;  // the long tokens' copies (kept_text)
  char* kept_next_ = nullptr;
  std::size_t kept_left_ = 0;
};

// A token met by a line reader, interned a fixed number of tokens after it was met: `at`, `count`
// and `side` tell the reader where its index goes.
struct LaggedToken {
  std::string_view token;
  std::size_t at = 0;
  std::uint32_t count = 0;
  std::uint32_t side = 0;
};

// Interns the tokens it is given in the order given, each kLag tokens later, its table entry
// prefetched when it comes in: the cache misses of a table larger than the caches overlap instead
// of following one another. `put(token, index)` receives each index as its token is interned;
// drain() interns the tokens still held (a reader calls it before it reads what put wrote).
template <class Put>
class LaggedInterner {
 public:
  LaggedInterner(TokenTable& table, Put put) : table_(table), put_(std::move(put)) {}
  void push(const LaggedToken& t) {
    const std::uint64_t h = table_.prefetch(t.token);
    if (held_ == kLag) pop();
    // The token met kTextAt tokens ago has its entry loaded by now: the text it compares is next.
    if (held_ >= kTextAt) {
      const Held& mid = ring_[(first_ + held_ - kTextAt) & (kLag - 1)];
      table_.prefetch_text(mid.token.token, mid.hash);
    }
    ring_[(first_ + held_) & (kLag - 1)] = Held{t, h};
    ++held_;
  }
  void drain() {
    while (held_ != 0) pop();
  }

 private:
  static constexpr std::size_t kLag = 16;  // a power of two
  // The copy of a long token's text, in a table much smaller than its entries, is asked for a few
  // tokens before it is compared: its entry, asked for kLag tokens ahead, is read to find it.
  static constexpr std::size_t kTextAt = 12;
  struct Held {
    LaggedToken token;
    std::uint64_t hash = 0;
  };
  void pop() {
    const Held& t = ring_[first_];
    put_(t.token, table_.intern_hashed(t.token.token, t.hash));
    first_ = (first_ + 1) & (kLag - 1);
    --held_;
  }
  TokenTable& table_;
  Put put_;
  Held ring_[kLag];
  std::size_t first_ = 0;
  std::size_t held_ = 0;
};

}  // namespace qvx::io
