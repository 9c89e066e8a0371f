// Grids, ladders, hypercubes and Sudoku graphs.

#include <charconv>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classes/detail/decimal_counter.hpp"
#include "classes/graph_store_distinct_edges.hpp"
#include "generators/named/named_detail.hpp"

namespace qvx::gen::named {

using namespace detail;

namespace {

std::string list_text(std::span<const U64> values) {
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) s += ", ";
    s += dec(values[i]);
  }
  return s + "]";
}

// The keys str_key("c0,c1,...") of a grid's points in turn, the last coordinate fastest, each
// formed in a small buffer over the key it held before: a step of the last coordinate that keeps
// its digit count rewrites only those digits, any other step writes the key anew. Each coordinate's
// decimal text is counted up in place (a carry step per point instead of a division per digit), and
// the head "str:<length>:" is formatted only when the length changes. The node table copies each
// key as it comes: a block of every key with its views, written whole and read back, cost the 2-d
// grid a seventh of its build. Each key is formed one call before it is handed out, into the other
// of two buffers, so that it is not read in words (hashed, copied) while its stores still drain.
class GridNames {
 public:
  // `count` points in all, at least one.
  GridNames(std::span<const U64> dim, U64 count) : dim_(dim.begin(), dim.end()), at_(dim.size(), 0), digits_(dim.size()) {
    // The longest key bounds the buffers, kSlack past it: pieces are copied in whole words, past
    // their ends.
    std::size_t body = dim.size() - 1;
    for (std::size_t k = 0; k < dim.size(); ++k) body += decimal_digits(dim[k] - 1);
    const std::size_t longest = 5 + decimal_digits(body) + body;
    // More points than a node table holds, or keys beyond memory, are not enough memory for the
    // grid (build_or_memory_error), refused before any key is formed.
    if (count - 1 > qvx_classes::kMaxStoredSlot || !runtime::items_fit(count, longest)) throw std::bad_alloc();
    for (Buffer& b : buffers_) b.text.resize(longest + kSlack);
    prepare(buffers_[0]);
  }
  GridNames(const GridNames&) = delete;
  GridNames& operator=(const GridNames&) = delete;

  // The key of point i, for i = 0, 1, 2, ... in turn; its text stays until the next call. Inlined
  // into the node table's loop, which calls it once a point.
  [[gnu::always_inline]] std::string_view at(U64 i) {
    if (i != served_) qvx::internal_failure("grid keys are formed in point order");
    ++served_;
    const Buffer& ready = buffers_[turn_];
    turn_ ^= 1;
    // Past the last point the coordinates wrap over into a key never handed out.
    if (!step()) ++rewrites_;
    prepare(buffers_[turn_]);
    return {ready.text.data(), ready.len};
  }

 private:
  struct Buffer {
    std::vector<char> text;
    std::size_t len = 0;
    // The count of full rewrites when this buffer was last written whole.
    U64 rewrites = ~U64{0};
  };
  // The current point's key into `b`: only the last coordinate's digits when no step since `b`
  // was last written whole changed more than those (nor their count).
  [[gnu::always_inline]] void prepare(Buffer& b) {
    if (b.rewrites == rewrites_) {
      const Counter& c = digits_.back();
      c.copy_to(b.text.data() + b.len - c.len);
      return;
    }
    rewrite(b);
  }
  [[gnu::noinline]] void rewrite(Buffer& b) {
    b.len = static_cast<std::size_t>(write_current(b.text.data()) - b.text.data());
    b.rewrites = rewrites_;
  }

  static constexpr std::size_t kSlack = 16;
  using Counter = qvx_classes::detail::DecimalCounter;

  static std::size_t decimal_digits(U64 v) noexcept {
    std::size_t n = 1;
    while (v >= 10) {
      v /= 10;
      ++n;
    }
    return n;
  }

  char* write_current(char* at) {
    std::size_t len = digits_.size() - 1;
    for (const Counter& c : digits_) len += c.len;
    if (len != head_for_) {
      char* p = std::to_chars(head_ + 4, head_ + sizeof head_ - 1, len).ptr;
      *p++ = ':';
      head_len_ = static_cast<std::size_t>(p - head_);
      head_for_ = len;
    }
    // Fixed-length copies, which compile to a move or two, where the short pieces allow; the bytes
    // copied past a piece's end are overwritten by the next piece or lie in the slack.
    if (head_len_ <= kSlack) std::memcpy(at, head_, kSlack);
    else std::memcpy(at, head_, head_len_);
    at += head_len_;
    for (std::size_t k = 0; k < digits_.size(); ++k) {
      if (k != 0) *at++ = ',';
      at = digits_[k].copy_to(at);
    }
    return at;
  }
  // The next point: the last coordinate up by one, carried into the ones before it. True when
  // only the last coordinate changed and kept its digit count.
  bool step() noexcept {
    for (std::size_t k = dim_.size(); k-- > 0;) {
      Counter& c = digits_[k];
      if (++at_[k] < dim_[k]) return c.count_up() && k + 1 == dim_.size();
      at_[k] = 0;
      c.reset();
    }
    return false;
  }

  std::vector<U64> dim_;
  std::vector<U64> at_;
  std::vector<Counter> digits_;
  char head_[28] = "str:";
  std::size_t head_len_ = 0;
  std::size_t head_for_ = ~std::size_t{0};
  Buffer buffers_[2];
  int turn_ = 0;
  U64 rewrites_ = 0;
  U64 served_ = 0;
};

// Whether a point's name sorts before its successor's along one coordinate (c to c + 1), read from
// the coordinates as the store orients by the keys "str:<length>:c0,c1,...": texts of one length
// differ first at c, which sorts before c + 1; when c + 1 gains a digit (10, 100, ...) the lengths
// L and L + 1 decide, before their ':', and L + 1 = 10, 100, ... sorts first ("10:" before "9:").
// `length` is the point's text length, `gains_digit` whether c + 1 is a power of ten.
bool sorts_before_successor(std::size_t length, bool gains_digit) noexcept {
  if (!gains_digit) return true;
  const std::size_t next = length + 1;
  std::size_t power = 10;
  while (power < next) power *= 10;
  return power != next;
}

// Counts a coordinate's decimal digits as it climbs: the next power of ten it reaches.
struct DigitCount {
  std::size_t digits = 1;
  U64 next_power = 10;
  // Steps to `value` (one above the last seen, or 0 after a carry).
  void at(U64 value) noexcept {
    if (value == 0) {
      digits = 1;
      next_power = 10;
    } else if (value == next_power) {
      ++digits;
      next_power = next_power > ~U64{0} / 10 ? ~U64{0} : next_power * 10;
    }
  }
  bool successor_gains_digit(U64 value) const noexcept { return value + 1 == next_power; }
};

// The edges of an m x n grid of str names "i,j", point by point in row-major order, each handed to
// emit(a, b, a_first) oriented from i and j (no name read): the edge down first when `DownFirst`,
// else the edge to the right first (each builder keeps the edge order of its former walk).
template <bool DownFirst, class Emit>
void two_coordinate_grid_edges(U64 m, U64 n, Emit&& emit) {
  DigitCount di;
  for (U64 i = 0; i < m; ++i) {
    di.at(i);
    const bool down_gains = di.successor_gains_digit(i);
    DigitCount dj;
    for (U64 j = 0; j < n; ++j) {
      dj.at(j);
      const std::size_t length = di.digits + 1 + dj.digits;
      const U64 b = i * n + j;
      const bool down = i + 1 < m, right = j + 1 < n;
      if (DownFirst && down) emit(b, b + n, sorts_before_successor(length, down_gains));
      if (right) emit(b, b + 1, sorts_before_successor(length, dj.successor_gains_digit(j)));
      if (!DownFirst && down) emit(b, b + n, sorts_before_successor(length, down_gains));
    }
  }
}

}  // namespace

Graph grid_graph_kernel(std::span<const U64> dim, bool* str_names) {
  if (str_names != nullptr) *str_names = false;
  for (U64 side : dim)
    if (side == 0) return strict_store();
  if (dim.empty()) return strict_store();
  const std::size_t d = dim.size();
  bool ok = true;
  U64 count = 1, edges = 0;
  for (U64 side : dim) count = mul(count, side, ok);
  if (!ok) refuse("node count overflow for dim=" + list_text(dim));
  // Each dimension k contributes N / dim[k] * (dim[k] - 1) edges, each at most N.
  for (U64 side : dim) edges = add(edges, count / side * (side - 1), ok);
  if (!ok) refuse("edge count overflow for dim=" + list_text(dim));
  return build_or_memory_error("the grid", [&] {
    Graph g = strict_store();
    if (d == 1) {
      g.extend_nodes_unrecorded(count);
    } else {
      GridNames names(dim, count);
      g.extend_new_distinct_nodes_unrecorded(count, [&](std::size_t i) { return names.at(i); });
      if (str_names != nullptr) *str_names = true;
    }
    std::vector<U64> stride(d, 1);
    for (std::size_t k = d - 1; k-- > 0;) stride[k] = stride[k + 1] * dim[k + 1];
    // Up to two dimensions a point has at most four neighbours (its rows stay inline) and each
    // pair lies beside the pairs before it, down a row or along it.
    static_assert(qvx_classes::Row::inline_capacity >= 4);
    g.extend_distinct_index_edges(
        edges,
        qvx_classes::detail::InlineLocalWalk{[&](auto&& emit) {
          std::vector<U64> c(d, 0);
          if (d == 1) {
            for (U64 u = 0; u + 1 < count; ++u) emit(u, u + 1);
            return;
          }
          if (d == 2) {
            // The loop below for two coordinates, without its per-point vectors: down, then right.
            two_coordinate_grid_edges<true>(dim[0], dim[1], emit);
            return;
          }
          // Each edge oriented from the coordinates: the text length is d - 1 commas and the digits.
          std::vector<DigitCount> digits(d);
          std::size_t length = 2 * d - 1;
          for (U64 u = 0; u < count; ++u) {
            for (std::size_t k = 0; k < d; ++k)
              if (c[k] + 1 < dim[k])
                emit(u, u + stride[k], sorts_before_successor(length, digits[k].successor_gains_digit(c[k])));
            for (std::size_t k = d; k-- > 0;) {
              const bool carry = ++c[k] == dim[k];
              if (carry) c[k] = 0;
              length -= digits[k].digits;
              digits[k].at(c[k]);
              length += digits[k].digits;
              if (!carry) break;
            }
          }
        }, d <= 2},
        false);
    return g;
  });
}

Graph grid_2d_graph_kernel(U64 m, U64 n, bool* str_names) {
  if (str_names != nullptr) *str_names = false;
  if (m == 0 || n == 0) return strict_store();
  bool ok = true;
  const U64 count = mul(m, n, ok);
  if (!ok) overflow("node count", {{"m", m}, {"n", n}});
  // m (n - 1) + (m - 1) n <= 2 m n
  const U64 edges = add(mul(m, n - 1, ok), mul(m - 1, n, ok), ok);
  if (!ok) overflow("edge count", {{"m", m}, {"n", n}});
  return build_or_memory_error("the grid", [&] {
    const U64 sides[2] = {m, n};
    Graph g = strict_store();
    {
      GridNames names(sides, count);
      g.extend_new_distinct_nodes_unrecorded(count, [&](std::size_t i) { return names.at(i); });
    }
    if (str_names != nullptr) *str_names = true;
    g.extend_distinct_index_edges(
        edges,
        qvx_classes::detail::InlineLocalWalk{[&](auto&& emit) {
          // Rows of at most four entries, each pair beside the two before it: right, then down.
          two_coordinate_grid_edges<false>(m, n, emit);
        }, true},
        false);
    return g;
  });
}

Graph ladder_graph_kernel(U64 n) {
  if (n == 0) refuse("n must be >= 1");
  bool ok = true;
  const U64 count = mul(n, 2, ok);
  if (!ok) overflow("node count", {{"n", n}});
  const U64 edges = mul(n, 3, ok) - 2;
  if (!ok) overflow("edge count", {{"n", n}});
  return build_or_memory_error("the ladder", [&] {
    IndexPairs pairs;
    reserve_pairs(pairs, edges);
    Graph g = integer_store(count);
    for (U64 j = 0; j + 1 < n; ++j) {
      pairs.emplace_back(j, j + 1);
      pairs.emplace_back(n + j, n + j + 1);
    }
    for (U64 k = 0; k < n; ++k) pairs.emplace_back(k, n + k);
    g.extend_index_edges_unrecorded(pairs);
    return g;
  });
}

Graph circular_ladder_graph_kernel(U64 n) {
  if (n <= 2) refuse("n must be >= 3");
  bool ok = true;
  const U64 count = mul(n, 2, ok);
  if (!ok) overflow("node count", {{"n", n}});
  const U64 edges = mul(n, 3, ok);
  if (!ok) overflow("edge count", {{"n", n}});
  return build_or_memory_error("the circular ladder", [&] {
    IndexPairs pairs;
    reserve_pairs(pairs, edges);
    Graph g = integer_store(count);
    for (U64 i = 0; i < n; ++i) {
      const U64 next = i + 1 == n ? 0 : i + 1;
      pairs.emplace_back(i, next);
      pairs.emplace_back(n + i, n + next);
      pairs.emplace_back(i, n + i);
    }
    g.extend_index_edges_unrecorded(pairs);
    return g;
  });
}

Graph hypercube_graph_kernel(U64 n) {
  if (n >= 64) overflow("node count", {{"n", n}});
  const U64 count = U64{1} << n;
  bool ok = true;
  const U64 edges = n == 0 ? 0 : mul(n, count / 2, ok);
  if (!ok) overflow("edge count", {{"n", n}});
  return build_or_memory_error("the hypercube", [&] {
    IndexPairs pairs;
    reserve_pairs(pairs, edges);
    Graph g = integer_store(count);
    for (U64 b = 0; b < count; ++b)
      for (U64 j = 0; j < n; ++j) {
        const U64 c = b ^ (U64{1} << j);
        if (c > b) pairs.emplace_back(b, c);
      }
    g.extend_index_edges_unrecorded(pairs);
    return g;
  });
}

Graph sudoku_graph_kernel(U64 n) {
  if (n == 0) return strict_store();
  bool ok = true;
  const U64 side = mul(n, n, ok);
  const U64 cells = mul(side, side, ok);
  if (!ok) overflow("node count", {{"n", n}});
  // Every cell sees 3 N - 2 n - 1 others.
  const U64 degree = mul(side, 3, ok) - 2 * n - 1;
  mul(cells, degree, ok);
  if (!ok) overflow("edge count", {{"n", n}});
  return build_or_memory_error("the Sudoku graph", [&] {
    Graph g = integer_store(cells);
    if (n == 1) return g;
    const U64 N = side;
    for (U64 r = 0; r < N; ++r)
      for (U64 j = 1; j < N; ++j)
        for (U64 i = 0; i < j; ++i) g.extend_index_edges_unrecorded(r * N + i, r * N + j);
    for (U64 c = 0; c < N; ++c)
      for (U64 r2 = 0; r2 < N; ++r2)
        for (U64 r1 = 0; r1 < r2; ++r1) g.extend_index_edges_unrecorded(r1 * N + c, r2 * N + c);
    for (U64 a = 0; a < n; ++a)
      for (U64 b = 0; b < n; ++b) {
        const U64 e = a * n * N + b * n;
        auto cell = [&](U64 p) { return e + p % n + N * (p / n); };
        for (U64 p2 = 1; p2 < N; ++p2)
          for (U64 p1 = 0; p1 < p2; ++p1) g.extend_index_edges_unrecorded(cell(p1), cell(p2));
      }
    return g;
  });
}

}  // namespace qvx::gen::named
