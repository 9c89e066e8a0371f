// Greedy colourings: the node order a strategy picks, and the one colouring step.

#include <algorithm>
#include <numeric>
#include <queue>
#include <string_view>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/covering/covering.hpp"
#include "algorithms/covering/detail.hpp"
#include "classes/digraph_store.hpp"

namespace qvx::algo {

namespace {

constexpr std::uint64_t kUnset = ~std::uint64_t{0};

// The smallest colour no coloured entry of a row has. A stamp per colour, set to the step, stands
// for a cleared set: nothing is reset between steps.
class ColorStep {
 public:
  explicit ColorStep(std::uint64_t n) : color_(n, kUnset), stamp_(n + 1, kUnset) {}
  template <class Row>
  std::uint64_t color(std::uint64_t u, const Row& row, std::uint64_t& examined) {
    for (const auto v : row) {
      ++examined;
      if (color_[v] != kUnset) stamp_[color_[v]] = step_;
    }
    std::uint64_t c = 0;
    while (stamp_[c] == step_) ++c;
    color_[u] = c;
    ++step_;
    used_ = std::max(used_, c + 1);
    return c;
  }
  std::uint64_t of(std::uint64_t v) const noexcept { return color_[v]; }
  std::uint64_t used() const noexcept { return used_; }

 private:
  std::vector<std::uint64_t> color_;
  std::vector<std::uint64_t> stamp_;
  std::uint64_t step_ = 0;
  std::uint64_t used_ = 0;
};

template <class Rows>
KernelOutput<Coloring> color_in_order(const Rows& rows, const std::vector<std::uint64_t>& order, const char* claim) {
  const std::uint64_t n = order.size();
  ColorStep step(n);
  KernelOutput<Coloring> out = kernel_output(Coloring{}, "greedy_color", claim);
  out.value.order.reserve(n);
  for (const auto u : order) out.value.order.emplace_back(u, step.color(u, rows.row(u), out.edges_scanned));
  out.value.colors_used = step.used();
  out.nodes_touched = n;
  return out;
}

// Degree descending, ties by index.
std::vector<std::uint64_t> by_degree(const std::vector<std::uint64_t>& degree) {
  std::vector<std::uint64_t> order(degree.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint64_t a, std::uint64_t b) { return degree[a] > degree[b]; });
  return order;
}

// The reversed smallest-last elimination: the fewest remaining row entries first, ties to the
// smallest key. Counts only fall, by one per removed neighbour: each fall pushes a fresh entry on
// a min-heap of (count, rank), and an entry whose count is no longer the node's is skipped.
std::vector<std::uint64_t> smallest_last_order(const detail::IndexRows& rows, const std::vector<std::uint32_t>& rank) {
  const std::uint64_t n = rank.size();
  using Entry = std::pair<std::uint64_t, std::uint32_t>;
  std::vector<std::uint64_t> count(n), by_rank(n);
  std::vector<Entry> entries;
  entries.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    count[i] = rows.row(i).size();
    by_rank[rank[i]] = i;
    entries.emplace_back(count[i], rank[i]);
  }
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue(std::greater<Entry>{}, std::move(entries));
  std::vector<std::uint8_t> removed(n, 0);
  std::vector<std::uint64_t> order;
  order.reserve(n);
  while (!queue.empty()) {
    const auto [c, r] = queue.top();
    queue.pop();
    const std::uint64_t v = by_rank[r];
    if (removed[v] || c != count[v]) continue;
    removed[v] = 1;
    order.push_back(v);
    for (const auto u : rows.row(v))
      if (!removed[u]) queue.emplace(--count[u], rank[u]);
  }
  std::reverse(order.begin(), order.end());
  return order;
}

}  // namespace

namespace {

// The (node, colour) pairs met so far: open addressing with linear probing, sized once for every
// row entry, as the standard set's node allocations cost more than the rest of the search.
class PairSet {
 public:
  explicit PairSet(std::uint64_t capacity) {
    std::uint64_t size = 16;
    while (size < capacity * 2) size <<= 1;
    slots_.assign(size, 0);
    mask_ = size - 1;
  }
  // True when the key was new. Keys are stored plus one, 0 marking an empty slot.
  bool insert(std::uint64_t key) {
    const std::uint64_t stored = key + 1;
    for (std::uint64_t i = (stored * 0x9E3779B97F4A7C15ull) >> shift(); ; i = (i + 1) & mask_) {
      if (slots_[i] == stored) return false;
      if (slots_[i] == 0) {
        slots_[i] = stored;
        return true;
      }
    }
  }

 private:
  unsigned shift() const noexcept { return 64 - static_cast<unsigned>(__builtin_popcountll(mask_)); }
  std::vector<std::uint64_t> slots_;
  std::uint64_t mask_ = 0;
};

// Saturation first, then degree, then the smallest key; each node coloured as it is chosen. A
// node's saturation only grows, when a neighbour takes a colour new to it: every rise pushes a
// fresh entry on a max-heap, and an entry whose saturation is no longer the node's is skipped.
KernelOutput<Coloring> saturation_coloring(const detail::IndexRows& rows, const std::vector<std::uint32_t>& rank) {
  const std::uint64_t n = rank.size();
  struct Entry {
    std::uint64_t saturation;
    std::uint64_t degree;
    std::uint32_t rank;
    std::uint64_t node;
    bool operator<(const Entry& o) const noexcept {
      if (saturation != o.saturation) return saturation < o.saturation;
      if (degree != o.degree) return degree < o.degree;
      return rank > o.rank;
    }
  };
  std::vector<std::uint64_t> degree(n), saturation(n, 0);
  std::vector<Entry> entries;
  entries.reserve(n);
  std::uint64_t entry_total = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    degree[i] = detail::degree_of_row(rows.row(i), i);
    entry_total += rows.row(i).size();
    entries.push_back(Entry{0, degree[i], rank[i], i});
  }
  std::priority_queue<Entry> queue(std::less<Entry>{}, std::move(entries));
  PairSet seen(entry_total);  // node * (n + 1) + colour met among its neighbours
  ColorStep step(n);
  KernelOutput<Coloring> out = kernel_output(Coloring{}, "greedy_color", "O(|V|^2 * deg)");
  out.value.order.reserve(n);
  std::uint64_t examined = 0;
  while (!queue.empty()) {
    const Entry top = queue.top();
    queue.pop();
    const std::uint64_t u = top.node;
    if (step.of(u) != kUnset || top.saturation != saturation[u]) continue;
    const std::uint64_t c = step.color(u, rows.row(u), examined);
    out.value.order.emplace_back(u, c);
    for (const auto w : rows.row(u)) {
      if (step.of(w) != kUnset || !seen.insert(w * (n + 1) + c)) continue;
      queue.push(Entry{++saturation[w], degree[w], rank[w], w});
    }
  }
  out.value.colors_used = step.used();
  out.nodes_touched = n;
  return out;
}

}  // namespace

KernelOutput<Coloring> greedy_color_kernel(const qvx_classes::Graph& g, std::string_view strategy) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows rows = detail::undirected_rows(g);
  if (strategy == "largest_first") {
    std::vector<std::uint64_t> degree(n);
    for (std::uint64_t i = 0; i < n; ++i) degree[i] = detail::degree_of_row(rows.row(i), i);
    return color_in_order(rows, by_degree(degree), "O(|V| log |V| + |E|)");
  }
  if (strategy == "random_sequential") {
    // No random source is drawn: the node order as it stands.
    std::vector<std::uint64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    return color_in_order(rows, order, "O(|V| * deg)");
  }
  if (n == 0) return color_in_order(rows, {}, "O(|V| * deg)");
  if (strategy == "smallest_last") return color_in_order(rows, smallest_last_order(rows, *node_key_ranks(g)), "O(|V| * deg)");
  if (strategy == "DSATUR" || strategy == "saturation_largest_first") return saturation_coloring(rows, *node_key_ranks(g));
  return color_in_order(rows, dense_indices_by_node_key(g.node_table()), "O(|V| * deg)");
}

KernelOutput<Coloring> greedy_color_directed_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows succ(g.node_table(), g.succ_rows());
  const detail::IndexRows pred(g.node_table(), g.pred_rows());
  std::vector<std::uint64_t> degree(n);
  for (std::uint64_t i = 0; i < n; ++i) degree[i] = succ.row(i).size() + pred.row(i).size();
  return color_in_order(succ, by_degree(degree), "O(|V| log |V| + |E|)");
}

}  // namespace qvx::algo
