// The edge dict mirror with its dirty marks, and the slot mirror.

#include "python/classes/common/store_mirrors.hpp"

namespace qvx::python {

void EdgeMarks::mark(std::size_t pos) {
  if (pos / 64 >= bits_.size()) bits_.resize(pos / 64 + 1, 0);
  bits_[pos / 64] |= std::uint64_t{1} << (pos % 64);
}

// Marks at or beyond `count` stay as they are. For 70, word 0 is filled and word 1 gains its low 6
// bits, positions 64 to 69.
void EdgeMarks::mark_first(std::size_t count) {
  const std::size_t words = (count + 63) / 64;
  if (bits_.size() < words) bits_.resize(words, 0);
  for (std::size_t w = 0; w < count / 64; ++w) bits_[w] = ~std::uint64_t{0};
  // A multiple of 64 has no partial word, and `count / 64` could then index past the end.
  if (count % 64 != 0) bits_[count / 64] |= (std::uint64_t{1} << (count % 64)) - 1;
}

// When `pos == last`, the final clear wins and no mark remains.
void EdgeMarks::moved(std::size_t pos, std::size_t last) noexcept {
  const bool was = marked(last);
  if (pos / 64 < bits_.size()) {
    if (was)
      bits_[pos / 64] |= std::uint64_t{1} << (pos % 64);
    else
      bits_[pos / 64] &= ~(std::uint64_t{1} << (pos % 64));
  }
  if (last / 64 < bits_.size()) bits_[last / 64] &= ~(std::uint64_t{1} << (last % 64));
}

// The cell at `pos` must be emptied before the last one moves into it.
void EdgeDictMirror::edge_removed(std::size_t pos, std::size_t last) noexcept {
  marks_.moved(pos, last);
  drop(pos);
  move_cell(last, pos);
  trim();
}

void EdgeDictMirror::edges_cleared() noexcept {
  marks_.clear();
  drop_all();
}

void SlotMirror::slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept {
  renumber(old_to_new, ~std::uint64_t{0});
}

}  // namespace qvx::python
