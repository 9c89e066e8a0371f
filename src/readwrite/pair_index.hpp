#pragma once
// Staged edges by endpoint pair, for readers that fill a fresh store once at the end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qvx::io {

// Edge positions by endpoint pair, open-addressed and probed linearly, grown at half load. A bit
// filter (two bits a pair, in one word) in front answers most lookups of new pairs (a reader's usual case) without touching the
// table, and inserted pairs wait in a list until a lookup passes the filter: they then go into the
// table in one prefetched pass, instead of one cache miss each as they come.
class PairIndex {
 public:
  // Sizes the filter for a text of that many bytes (each edge takes a few dozen of them): a bit
  // per 16 bytes, at least 2^16, small enough to stay in cache. Without it the filter stays at its least size.
  void expect_text_bytes(std::size_t bytes) {
    std::size_t bits = std::size_t{1} << 16;
    while (bits < bytes / 16 && bits < (std::size_t{1} << 36)) bits <<= 1;
    filter_.assign(bits / 64, 0);
  }

  std::optional<std::size_t> find(std::uint64_t a, std::uint64_t b) {
    if (filter_.empty()) expect_text_bytes(0);
    const std::uint64_t h = hash(a, b);
    if (!filter_has(h)) return std::nullopt;
    flush();
    if (slots_.empty()) return std::nullopt;
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.pos == kEmpty) return std::nullopt;
      if (s.a == a && s.b == b) return s.pos;
    }
  }
  void insert(std::uint64_t a, std::uint64_t b, std::size_t pos) {
    if (filter_.empty()) expect_text_bytes(0);
    const std::uint64_t h = hash(a, b);
    filter_set(h);
    pending_.push_back(Pending{Slot{a, b, pos}, h});
  }

 private:
  static constexpr std::size_t kEmpty = ~std::size_t{0};
  struct Slot {
    std::uint64_t a = 0, b = 0;
    std::size_t pos = kEmpty;
  };
  struct Pending {
    Slot slot;
    std::uint64_t hash;
  };
  static std::uint64_t hash(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
  }
  // The filter's two bits, in one word, from the hash's high half (the table's probe uses the low
  // one): a second bit halves the pairs that pass the filter without being in the table.
  std::size_t filter_word(std::uint64_t h) const noexcept { return (h >> 44 ^ h << 7) & (filter_.size() - 1); }
  static std::uint64_t filter_bits(std::uint64_t h) noexcept {
    return std::uint64_t{1} << (h >> 32 & 63) | std::uint64_t{1} << (h >> 38 & 63);
  }
  bool filter_has(std::uint64_t h) const noexcept {
    const std::uint64_t bits = filter_bits(h);
    return (filter_[filter_word(h)] & bits) == bits;
  }
  void filter_set(std::uint64_t h) noexcept { filter_[filter_word(h)] |= filter_bits(h); }
  void place(const Slot& s, std::uint64_t h) {
    std::size_t i = h & mask_;
    while (slots_[i].pos != kEmpty) i = (i + 1) & mask_;
    slots_[i] = s;
  }
  // The waiting pairs into the table, grown once to hold them all, each slot's line loaded ahead.
  void flush() {
    if (pending_.empty()) return;
    const std::size_t total = count_ + pending_.size();
    if (2 * total > slots_.size()) {
      std::size_t size = slots_.empty() ? 64 : slots_.size();
      while (2 * total > size) size *= 2;
      std::vector<Slot> old = std::move(slots_);
      slots_.assign(size, Slot{});
      mask_ = size - 1;
      for (const Slot& s : old)
        if (s.pos != kEmpty) place(s, hash(s.a, s.b));
    }
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      if (i + kAhead < pending_.size()) __builtin_prefetch(&slots_[pending_[i + kAhead].hash & mask_]);
      place(pending_[i].slot, pending_[i].hash);
    }
    count_ = total;
    pending_.clear();
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
  std::vector<std::uint64_t> filter_;
  std::vector<Pending> pending_;
};

}  // namespace qvx::io
