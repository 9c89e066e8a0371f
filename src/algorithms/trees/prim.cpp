// Prim's forest grown from a caller's start order, one binary heap reused across start nodes.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "algorithms/common/key_order.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/common/row_edge_maps.hpp"
#include "algorithms/trees/trees.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// `Index` is the width of node indices and push counters: 32 bits whenever they fit, so an entry
// is 16 bytes and four children share a cache line. The pushing node is kept by counter beside the heap.
template <class Index>
struct Entry {
  std::uint64_t key;  // the weight key in the IEEE total order, as unsigned bits
  Index counter;
  Index v;
};

template <class Index>
bool before(const Entry<Index>& a, const Entry<Index>& b) noexcept {
  return a.key != b.key ? a.key < b.key : a.counter < b.counter;
}

// A min-heap by (key, counter), four children per entry (half the depth of a binary heap, the
// children of one entry on one cache line); counters are unique, so the order is total and the pops
// come in the same order as from any heap.
template <class Index>
class PrimHeap {
 public:
  using E = Entry<Index>;
  bool empty() const noexcept { return items_.empty(); }
  void clear() noexcept { items_.clear(); }
  void push(const E& e) {
    items_.push_back(e);
    std::size_t i = items_.size() - 1;
    while (i > 0) {
      const std::size_t p = (i - 1) / 4;
      if (!before(e, items_[p])) break;
      items_[i] = items_[p];
      i = p;
    }
    items_[i] = e;
  }
  E pop() {
    const E top = items_.front();
    const E last = items_.back();
    items_.pop_back();
    const std::size_t n = items_.size();
    if (n == 0) return top;
    std::size_t i = 0;
    for (;;) {
      const std::size_t first = 4 * i + 1;
      if (first >= n) break;
      std::size_t m = first;
      const std::size_t end = first + 4 < n ? first + 4 : n;
      for (std::size_t c = first + 1; c < end; ++c)
        if (before(items_[c], items_[m])) m = c;
      if (!before(items_[m], last)) break;
      items_[i] = items_[m];
      i = m;
    }
    items_[i] = last;
    return top;
  }

 private:
  std::vector<E> items_;
};

// Missing: 1.0; infinities and NaN kept; none for a text that is not a number or a map.
std::optional<double> prim_weight(const qvx::runtime::AttrMap* attrs, std::string_view name) {
  if (attrs == nullptr) return 1.0;
  const qvx::runtime::CgseValue* v = attrs->get(name);
  if (v == nullptr) return 1.0;
  return qvx::runtime::number_of_value(*v);
}

// A weight read once per stored edge: its number, or none (a map, a text that is no number).
struct PrimWeight {
  double value;
  bool usable;
};

PrimWeight prim_weight_entry(const qvx::runtime::AttrMap* attrs, std::string_view name) {
  const std::optional<double> w = prim_weight(attrs, name);
  return w ? PrimWeight{*w, true} : PrimWeight{0.0, false};
}

template <class Index>
std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> prim(const qvx_classes::Graph& g,
                                                                         std::string_view weight, bool minimum,
                                                                         const std::vector<std::uint64_t>& start_order,
                                                                         bool ignore_nan) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  const double sign = minimum ? 1.0 : -1.0;
  const detail::IndexRows rows(nodes, g.row_table());
  const detail::RowEdgeMaps maps(g);
  // Read in storage order first: the search then looks weights up in a dense array.
  std::vector<PrimWeight> by_position;
  if (maps.has_positions())
    by_position = detail::by_storage_position<PrimWeight>(
        g, [&](const qvx::runtime::AttrMap* attrs) { return prim_weight_entry(attrs, weight); });
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  std::vector<Index> pusher;  // by counter: the node whose row pushed the entry
  std::uint64_t remaining = n;
  Index counter = 0;
  PrimHeap<Index> heap;
  // False when a NaN weight ends the search.
  auto push_edges = [&](std::uint64_t x) {
    const auto row = rows.row(x);
    const auto pos = maps.positions(x);
    for (std::size_t k = 0; k < row.size(); ++k) {
      const std::uint64_t y = row[k];
      if (y >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      if (visited[y] != 0) continue;
      const PrimWeight w = k < pos.size() ? by_position[pos[k]] : prim_weight_entry(maps.at(x, k, y), weight);
      if (!w.usable) return false;  // no number to order by: the caller's own path decides
      const double key = sign * w.value;
      if (std::isnan(key)) {
        if (ignore_nan) continue;
        return false;
      }
      pusher.push_back(static_cast<Index>(x));
      heap.push({total_order_key(key), counter++, static_cast<Index>(y)});
    }
    return true;
  };
  for (const std::uint64_t s : start_order) {
    if (s >= n || visited[s] != 0) continue;
    visited[s] = 1;
    if (!push_edges(s)) return std::nullopt;
    if (remaining-- == 1) break;
    bool all = false;
    while (!heap.empty()) {
      const Entry<Index> e = heap.pop();
      if (visited[e.v] != 0) continue;
      visited[e.v] = 1;
      out.emplace_back(pusher[e.counter], e.v);
      if (!push_edges(e.v)) return std::nullopt;
      if (remaining-- == 1) {
        all = true;
        break;
      }
    }
    if (all) break;
    heap.clear();
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> prim_spanning_edges_kernel(
    const qvx_classes::Graph& g, std::string_view weight, bool minimum, const std::vector<std::uint64_t>& start_order,
    bool ignore_nan) {
  // Every row entry is pushed at most once (from the end that joins first), so the counters stay
  // below the row total.
  const std::uint64_t pushes = 2 * g.edge_count() + 1;
  const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
  if (g.node_table().live_count() < limit && pushes < limit)
    return prim<std::uint32_t>(g, weight, minimum, start_order, ignore_nan);
  return prim<std::uint64_t>(g, weight, minimum, start_order, ignore_nan);
}

}  // namespace qvx::algo
