#pragma once
// Interning of the tokens of a text by their first appearance, for readers that hand a fill its
// node names already distinct.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/node_table.hpp"

namespace qvx::io {

// Token text (borrowed from the input) to its index in order of first appearance: an open-addressed
// table of indices, probed linearly, grown at half load.
class TokenTable {
 public:
  std::uint64_t intern(std::string_view t) {
    if (2 * (tokens_.size() + 1) > slots_.size()) grow();
    const std::uint64_t h = qvx_classes::NodeTable::name_hash(t);
    const std::uint64_t w = short_word(t);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.index == kEmpty) {
        s = Slot{h, tokens_.size(), w};
        tokens_.push_back(t);
        return s.index;
      }
      if (s.hash == h && same_token(s, t, w)) return s.index;
    }
  }
  // The index of a token already interned, without interning it.
  std::optional<std::uint64_t> find(std::string_view t) const {
    if (tokens_.empty()) return std::nullopt;
    const std::uint64_t h = qvx_classes::NodeTable::name_hash(t);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.index == kEmpty) return std::nullopt;
      if (s.hash == h && same_token(s, t, short_word(t))) return s.index;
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
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t index = kEmpty;
    std::uint64_t word = kLong;  // a short token's bytes, so that matching it reads no text
  };
  static constexpr std::uint64_t kLong = ~std::uint64_t{0};
  // A token of at most 7 bytes as one word (its bytes, then its length in the top byte); kLong for
  // a longer one, whose text is compared.
  static std::uint64_t short_word(std::string_view t) noexcept {
    if (t.size() > 7) return kLong;
    std::uint64_t w = static_cast<std::uint64_t>(t.size()) << 56;
    for (std::size_t i = 0; i < t.size(); ++i) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(t[i])) << (8 * i);
    return w;
  }
  bool same_token(const Slot& s, std::string_view t, std::uint64_t w) const noexcept {
    if (w != kLong || s.word != kLong) return s.word == w;
    return tokens_[s.index] == t;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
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
};

}  // namespace qvx::io
