#pragma once
// Staged edges by endpoint pair, for readers that fill a fresh store once at the end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qvx::io {

// Edge positions by endpoint pair, open-addressed and probed linearly, grown at half load.
class PairIndex {
 public:
  std::optional<std::size_t> find(std::uint64_t a, std::uint64_t b) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t i = hash(a, b) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.pos == kEmpty) return std::nullopt;
      if (s.a == a && s.b == b) return s.pos;
    }
  }
  void insert(std::uint64_t a, std::uint64_t b, std::size_t pos) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    place(Slot{a, b, pos});
    ++count_;
  }

 private:
  static constexpr std::size_t kEmpty = ~std::size_t{0};
  struct Slot {
    std::uint64_t a = 0, b = 0;
    std::size_t pos = kEmpty;
  };
  static std::uint64_t hash(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
  }
  void place(const Slot& s) {
    std::size_t i = hash(s.a, s.b) & mask_;
    while (slots_[i].pos != kEmpty) i = (i + 1) & mask_;
    slots_[i] = s;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old)
      if (s.pos != kEmpty) place(s);
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

}  // namespace qvx::io
