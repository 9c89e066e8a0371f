// Square clustering: the pairwise kernel (every pair of a node's neighbours, self-loop entries
// counted like others) and the two-hop kernels (common neighbours with the node's neighbours and
// its two-hop neighbourhood, over rows without self-loops, by stamps that are never cleared).

#include <unordered_map>

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/common/node_state_map.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

KernelOutput<std::vector<double>> square_clustering_kernel(const qvx_classes::Graph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  KernelOutput<std::vector<double>> out = kernel_output(std::vector<double>(n, 0.0), "square_clustering", "O(|V| * deg^3)");
  if (n == 0) return out;
  const detail::IndexRows rows(nodes, g.row_table());
  std::vector<std::uint8_t> marks(n, 0);
  std::uint64_t pairs = 0;
  for (std::uint64_t u = 0; u < n; ++u) {
    const auto ru = rows.row(u);
    if (ru.size() < 2) continue;
    std::uint64_t sq = 0, pot = 0;
    for (std::size_t i = 0; i < ru.size(); ++i) {
      const std::uint64_t v = ru[i];
      const auto rv = rows.row(v);
      for (const auto x : rv) marks[x] = 1;
      const std::uint64_t dv = rv.size();
      for (std::size_t j = i + 1; j < ru.size(); ++j) {
        const std::uint64_t w = ru[j];
        const auto rw = rows.row(w);
        std::uint64_t s = 0;
        for (const auto x : rw) s += (x != u && marks[x] != 0) ? 1 : 0;
        const std::uint64_t t = marks[w] + s + 1;
        const std::uint64_t a = dv > t ? dv - t : 0;
        const std::uint64_t b = rw.size() > t ? rw.size() - t : 0;
        sq += s;
        pot += s + a + b;
        ++pairs;
      }
      for (const auto x : rv) marks[x] = 0;
    }
    out.value[u] = pot != 0 ? static_cast<double>(sq) / static_cast<double>(pot) : 0.0;
  }
  out.nodes_touched = n;
  out.edges_scanned = pairs;
  return out;
}

namespace {

using IntRow = std::vector<std::uint32_t>;

// A row of dense indices as 32-bit values, entries equal to the node itself left out.
template <class Rows>
IntRow int_row(const Rows& rows, std::uint64_t u) {
  IntRow out;
  const auto r = rows.row(u);
  out.reserve(r.size());
  for (const auto x : r)
    if (x != u) out.push_back(static_cast<std::uint32_t>(x));
  return out;
}

// The two stamp maps and their counter; a centre of degree 2 or more takes two fresh values, so
// earlier stamps go stale without clearing.
class SquareStamps {
 public:
  explicit SquareStamps(std::uint64_t n) : neighbour_(n, 0), two_hop_(n, 0) {}

  // row_of(i) gives the integer row of node i (every node within two steps of u has one).
  template <class RowOf>
  SquareCounts centre(std::uint64_t u, RowOf&& row_of) {
    const IntRow& ru = row_of(u);
    const std::uint64_t d = ru.size();
    if (d <= 1) return {};
    const std::uint32_t near = base_ + 1;
    for (const std::uint32_t v : ru) neighbour_.set_u32(v, near);
    auto common = [&](const IntRow& r) {
      std::uint64_t p = 0;
      for (const std::uint32_t y : r) p += neighbour_.get(y) == near ? 1 : 0;
      return p;
    };
    std::uint64_t sq2 = 0, tri = 0, uw = 0;
    for (const std::uint32_t v : ru) {
      const IntRow& rv = row_of(v);
      const std::uint64_t p2 = common(rv);
      sq2 += p2 * (p2 - (p2 != 0 ? 1 : 0));
      tri += p2;
      uw += rv.size() * (d - 1);
    }
    base_ += 2;
    const std::uint32_t far = base_;
    for (const std::uint32_t v : ru) {
      for (const std::uint32_t x : row_of(v)) {
        if (x == u || neighbour_.get(x) == near || two_hop_.get(x) == far) continue;
        two_hop_.set_u32(x, far);
        const std::uint64_t p2 = common(row_of(x));
        sq2 += p2 * (p2 - (p2 != 0 ? 1 : 0));
      }
    }
    SquareCounts out;
    out.squares = sq2 / 2;
    out.potential = static_cast<std::int64_t>(uw) - static_cast<std::int64_t>(d * (d - 1)) - static_cast<std::int64_t>(tri) -
                    static_cast<std::int64_t>(out.squares);
    return out;
  }

 private:
  NodeStateMap<std::uint32_t> neighbour_;
  NodeStateMap<std::uint32_t> two_hop_;
  std::uint32_t base_ = 0;
};

}  // namespace

std::vector<SquareCounts> square_clustering_fast_kernel(const qvx_classes::Graph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  const detail::IndexRows rows(nodes, g.row_table());
  std::vector<IntRow> int_rows(n);
  for (std::uint64_t u = 0; u < n; ++u) int_rows[u] = int_row(rows, u);
  SquareStamps stamps(n);
  std::vector<SquareCounts> out(n);
  for (std::uint64_t u = 0; u < n; ++u)
    out[u] = stamps.centre(u, [&](std::uint64_t i) -> const IntRow& { return int_rows[i]; });
  return out;
}

std::vector<SquareCounts> square_clustering_fast_subset_kernel(const qvx_classes::Graph& g,
                                                               std::span<const std::uint64_t> targets) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n == 0) return {};
  const detail::IndexRows rows(nodes, g.row_table());
  // Rows of the targets, their neighbours and those neighbours' neighbours, and nothing further.
  std::unordered_map<std::uint64_t, IntRow> built;
  std::vector<std::uint64_t> layer(targets.begin(), targets.end()), next;
  for (int depth = 0; depth < 3; ++depth) {
    next.clear();
    for (const std::uint64_t i : layer) {
      if (i >= n) qvx::internal_failure("index out of bounds");
      if (built.contains(i)) continue;
      IntRow& r = built.emplace(i, int_row(rows, i)).first->second;
      next.insert(next.end(), r.begin(), r.end());
    }
    layer.swap(next);
  }
  SquareStamps stamps(n);
  std::vector<SquareCounts> out;
  out.reserve(targets.size());
  for (const std::uint64_t t : targets)
    out.push_back(stamps.centre(t, [&](std::uint64_t i) -> const IntRow& {
      auto it = built.find(i);
      if (it == built.end()) qvx::internal_failure("square clustering row outside two steps");
      return it->second;
    }));
  return out;
}

}  // namespace qvx::algo
