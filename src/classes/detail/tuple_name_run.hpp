#pragma once
// The key texts "(a, b, ...)" of the points of a box, the last coordinate fastest, formatted in
// turn into a buffer: the text before the last coordinate is written again only when a carry
// reaches it, and the last coordinate's text is counted up with it, so a grid of 10^6 points
// formats no number for most names and keeps no string per name.
//
// Each name is written one call before it is handed out, into the other of two buffers: a text
// read in words (hashed, copied) just after it was written a byte at a time waits for those stores
// to drain, which cost a lattice's name run a seventh of its build.

#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "classes/detail/decimal_counter.hpp"

namespace qvx_classes::detail {

class TupleNameRun {
 public:
  // `sides` from the first coordinate to the last, at least two of them, none zero.
  explicit TupleNameRun(std::span<const std::uint64_t> sides) : sides_(sides.begin(), sides.end()), at_(sides.size(), 0) {
    for (Buffer& b : buffers_) b.text.resize(sides.size() * 22 + 2);
    prepare(buffers_[0]);
  }

  // The name of the next point, the first one on the first call; it stays readable until the
  // following call, which moves on to the point after it.
  std::string_view next() {
    const Buffer& ready = buffers_[turn_];
    turn_ ^= 1;
    // Past the last point the coordinates wrap over into a name never handed out.
    advance();
    prepare(buffers_[turn_]);
    return {ready.text.data(), ready.length};
  }

 private:
  struct Buffer {
    std::vector<char> text;
    std::size_t head = 0;    // the length of "(a, b, " up to the last coordinate
    std::size_t length = 0;  // of the whole name
    std::uint64_t heads_written = ~std::uint64_t{0};
  };

  void advance() {
    std::size_t k = at_.size() - 1;
    if (++at_[k] < sides_[k]) {
      last_.count_up();
      return;
    }
    last_.reset();
    // A carry: the next name's head differs.
    while (k > 0) {
      at_[k] = 0;
      --k;
      if (++at_[k] < sides_[k]) break;
    }
    ++heads_;
  }
  // The name of the current point into `b`, its head only when a carry changed it since `b` last
  // held one.
  void prepare(Buffer& b) {
    char* const end = b.text.data() + b.text.size();
    if (b.heads_written != heads_) {
      char* p = b.text.data();
      *p++ = '(';
      for (std::size_t k = 0; k + 1 < at_.size(); ++k) {
        p = std::to_chars(p, end, at_[k]).ptr;
        *p++ = ',';
        *p++ = ' ';
      }
      b.head = static_cast<std::size_t>(p - b.text.data());
      b.heads_written = heads_;
    }
    char* p = last_.copy_to(b.text.data() + b.head);
    *p++ = ')';
    b.length = static_cast<std::size_t>(p - b.text.data());
  }

  std::vector<std::uint64_t> sides_;
  std::vector<std::uint64_t> at_;
  // The last coordinate's text, counted up with it (no formatting per name).
  DecimalCounter last_;
  Buffer buffers_[2];
  int turn_ = 0;
  std::uint64_t heads_ = 0;  // carries so far
};

}  // namespace qvx_classes::detail
