// Greedy colourings: the node order a strategy picks, and the one colouring step.

#include <algorithm>
#include <numeric>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>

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
// smallest key. Counts only fall, by one per removed neighbour, so an ordered set of
// (count, rank) gives each step's choice.
std::vector<std::uint64_t> smallest_last_order(const detail::IndexRows& rows, const std::vector<std::uint32_t>& rank) {
  const std::uint64_t n = rank.size();
  std::vector<std::uint64_t> count(n), by_rank(n);
  std::set<std::pair<std::uint64_t, std::uint32_t>> queue;
  for (std::uint64_t i = 0; i < n; ++i) {
    count[i] = rows.row(i).size();
    by_rank[rank[i]] = i;
    queue.emplace(count[i], rank[i]);
  }
  std::vector<std::uint8_t> removed(n, 0);
  std::vector<std::uint64_t> order;
  order.reserve(n);
  while (!queue.empty()) {
    const std::uint64_t v = by_rank[queue.begin()->second];
    queue.erase(queue.begin());
    removed[v] = 1;
    order.push_back(v);
    for (const auto u : rows.row(v)) {
      if (removed[u]) continue;
      queue.erase({count[u], rank[u]});
      queue.emplace(--count[u], rank[u]);
    }
  }
  std::reverse(order.begin(), order.end());
  return order;
}

}  // namespace

namespace {

// Saturation first, then degree, then the smallest key; each node coloured as it is chosen. A
// node's saturation only grows, when a neighbour takes a colour new to it.
KernelOutput<Coloring> saturation_coloring(const detail::IndexRows& rows, const std::vector<std::uint32_t>& rank) {
  const std::uint64_t n = rank.size();
  constexpr std::uint64_t kTop = ~std::uint64_t{0};
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint32_t>;  // (top - saturation, top - degree, rank)
  std::vector<std::uint64_t> degree(n), saturation(n, 0), by_rank(n);
  std::set<Key> queue;
  for (std::uint64_t i = 0; i < n; ++i) {
    degree[i] = detail::degree_of_row(rows.row(i), i);
    by_rank[rank[i]] = i;
    queue.emplace(kTop, kTop - degree[i], rank[i]);
  }
  std::unordered_set<std::uint64_t> seen;  // node * (n + 1) + colour met among its neighbours
  ColorStep step(n);
  KernelOutput<Coloring> out = kernel_output(Coloring{}, "greedy_color", "O(|V|^2 * deg)");
  out.value.order.reserve(n);
  std::uint64_t examined = 0;
  while (!queue.empty()) {
    const std::uint64_t u = by_rank[std::get<2>(*queue.begin())];
    queue.erase(queue.begin());
    const std::uint64_t c = step.color(u, rows.row(u), examined);
    out.value.order.emplace_back(u, c);
    for (const auto w : rows.row(u)) {
      if (step.of(w) != kUnset || !seen.insert(w * (n + 1) + c).second) continue;
      queue.erase(Key{kTop - saturation[w], kTop - degree[w], rank[w]});
      ++saturation[w];
      queue.emplace(kTop - saturation[w], kTop - degree[w], rank[w]);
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
