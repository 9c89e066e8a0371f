#pragma once
// The key texts "(a, b, ...)" of the points of a box, the last coordinate fastest, formatted in
// turn into one buffer: the text before the last coordinate is written again only when a carry
// reaches it, so a grid of 10^6 points formats mostly one number a name and keeps no string per name.

#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qvx_classes::detail {

class TupleNameRun {
 public:
  // `sides` from the first coordinate to the last, at least two of them, none zero.
  explicit TupleNameRun(std::span<const std::uint64_t> sides) : sides_(sides.begin(), sides.end()), at_(sides.size(), 0) {
    text_.resize(sides.size() * 22 + 2);
    write_head();
  }

  // The name of the next point, the first one on the first call; it stays readable until the
  // following call, which moves on to the point after it.
  std::string_view next() {
    if (started_) advance();
    started_ = true;
    char* p = text_.data() + head_;
    p = std::to_chars(p, text_.data() + text_.size(), at_.back()).ptr;
    *p++ = ')';
    return {text_.data(), static_cast<std::size_t>(p - text_.data())};
  }

 private:
  void advance() {
    std::size_t k = at_.size() - 1;
    if (++at_[k] < sides_[k]) return;
    // A carry: the next name's head differs.
    while (k > 0) {
      at_[k] = 0;
      --k;
      if (++at_[k] < sides_[k]) break;
    }
    write_head();
  }
  // "(a, b, " up to the last coordinate.
  void write_head() {
    char* p = text_.data();
    char* const end = text_.data() + text_.size();
    *p++ = '(';
    for (std::size_t k = 0; k + 1 < at_.size(); ++k) {
      p = std::to_chars(p, end, at_[k]).ptr;
      *p++ = ',';
      *p++ = ' ';
    }
    head_ = static_cast<std::size_t>(p - text_.data());
  }

  std::vector<std::uint64_t> sides_;
  std::vector<std::uint64_t> at_;
  std::vector<char> text_;
  std::size_t head_ = 0;
  bool started_ = false;
};

}  // namespace qvx_classes::detail
