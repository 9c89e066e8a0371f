// The residual network of a simple store and the Edmonds-Karp augmentation loop.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/flow/detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "runtime/flow_capacity.hpp"

namespace qvx::algo {

std::optional<double> IndexedResidual::at(std::uint64_t u, std::uint64_t v) const {
  if (u >= size()) return std::nullopt;
  const auto first = heads.begin() + static_cast<std::ptrdiff_t>(offsets[u]);
  const auto last = heads.begin() + static_cast<std::ptrdiff_t>(offsets[u + 1]);
  const auto it = std::lower_bound(first, last, v);
  if (it == last || *it != v) return std::nullopt;
  const auto arc = static_cast<std::uint64_t>(it - heads.begin());
  if (!exists(arc)) return std::nullopt;
  return residual[arc];
}

std::optional<std::uint64_t> IndexedResidual::rank_of(std::string_view key) const {
  const auto it = std::lower_bound(names.begin(), names.end(), key,
                                   [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
  if (it == names.end() || *it != key) return std::nullopt;
  return static_cast<std::uint64_t>(it - names.begin());
}

namespace flow_detail {

namespace {

// The rows the arcs come from and the edge map of each row entry: through the store's row
// positions while the node table has no holes, else by the endpoint pair.
template <class Store>
struct ArcRows;

template <>
struct ArcRows<qvx_classes::Graph> {
  explicit ArcRows(const qvx_classes::Graph& g)
      : g(g),
        rows(g.node_table(), g.row_table()),
        positions(g.node_table().has_holes() ? nullptr : g.row_positions()) {}
  const qvx_classes::Graph& g;
  detail::IndexRows rows;
  const qvx_classes::RowPositions* positions;
  static constexpr bool directed = false;
};

template <>
struct ArcRows<qvx_classes::DiGraph> {
  explicit ArcRows(const qvx_classes::DiGraph& g)
      : g(g),
        rows(g.node_table(), g.succ_rows()),
        positions(g.node_table().has_holes() ? nullptr : g.succ_row_positions()) {}
  const qvx_classes::DiGraph& g;
  detail::IndexRows rows;
  const qvx_classes::RowPositions* positions;
  static constexpr bool directed = true;
};

template <class Rows>
const qvx::runtime::AttrMap* edge_map(const Rows& r, std::uint64_t x, std::size_t k, std::uint64_t y) {
  if (r.positions != nullptr) {
    const auto row = r.positions->row(x);
    if (k < row.size()) return &r.g.edge_store().at_position(row[k]).second;
  }
  return r.g.edge_attrs_at_positions(x, y);
}

struct Entry {
  std::uint64_t head;     // rank
  double capacity;        // negative: a reverse arc that does not exist yet
  std::uint64_t id;       // its place before the rows are sorted
  std::uint64_t partner;  // the place of the entry of the opposite arc
};

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// The node indices in the byte order of their keys.
std::vector<std::uint64_t> ranked_order(const std::vector<std::string_view>& names) {
  std::vector<std::uint64_t> out(names.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  sort_indices_by_name(names, out);
  return out;
}

// Rows are mostly short: insertion sort there, which is stable and allocates nothing.
template <class It, class Less>
void stable_sort_small(It first, It last, Less less) {
  if (last - first > 32) {
    std::stable_sort(first, last, less);
    return;
  }
  for (It i = first + (first != last); i < last; ++i) {
    auto x = std::move(*i);
    It j = i;
    for (; j != first && less(x, *(j - 1)); --j) *j = std::move(*(j - 1));
    *j = std::move(x);
  }
}

}  // namespace

template <class Store>
std::optional<UnusableCapacity> build_network(const Store& g, std::string_view capacity, bool record, FlowNetwork& out,
                                              const std::vector<std::uint32_t>* ranks) {
  const ArcRows<Store> rows(g);
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  std::vector<std::string_view> names = nodes.live_names();

  std::vector<std::uint64_t>& dense_of_rank = out.dense_of_rank;
  std::vector<std::uint64_t>& rank = out.rank_of_dense;
  if (ranks != nullptr && ranks->size() == n) {
    rank.assign(ranks->begin(), ranks->end());
    dense_of_rank.assign(n, 0);
    for (std::uint64_t u = 0; u < n; ++u) {
      if (rank[u] >= n) qvx::internal_failure("node key ranks are a permutation");
      dense_of_rank[rank[u]] = u;
    }
  } else {
    dense_of_rank = ranked_order(names);
    rank.assign(n, 0);
    for (std::uint64_t r = 0; r < n; ++r) rank[dense_of_rank[r]] = r;
  }

  // Entries placed by tail in setup order (a counting pass first), so that each row keeps setup
  // order before it is sorted by head.
  std::vector<std::uint64_t> start(n + 1, 0);
  for (std::uint64_t u = 0; u < n; ++u) {
    const auto row = rows.rows.row(u);
    start[rank[u] + 1] += row.size();
    if constexpr (ArcRows<Store>::directed) {
      for (const auto entry : row) {
        const std::uint64_t v = entry;
        if (v >= n) qvx::internal_failure("index rows hold valid node slots");
        if (v != u) ++start[rank[v] + 1];
      }
    }
  }
  for (std::uint64_t i = 0; i < n; ++i) start[i + 1] += start[i];
  std::vector<Entry> placed(start[n]);
  std::vector<std::uint64_t> fill(start.begin(), start.end() - 1);
  std::vector<FlowNetwork::Recorded>& recorded = out.recorded;
  recorded.clear();
  if (record) recorded.reserve(start[n]);
  // A recorded entry holds the place of its entry in `arc` until the arcs are numbered; an
  // undirected entry met from its later endpoint holds kNone and is looked up at the end.
  for (std::uint64_t u = 0; u < n; ++u) {
    const auto row = rows.rows.row(u);
    std::size_t k = 0;
    for (const auto entry : row) {
      const std::uint64_t v = entry;
      if (v >= n) qvx::internal_failure(ArcRows<Store>::directed ? "index rows hold valid node slots"
                                                                 : "adj_indices entries are valid node slots");
      const qvx::runtime::AttrMap* attrs = edge_map(rows, u, k, v);
      ++k;
      // An undirected edge was set up, both arcs, from its endpoint first in node order, where its
      // capacity was checked.
      const bool seen = !ArcRows<Store>::directed && v < u;
      if (seen && !record) continue;
      double c = 1.0;
      if (attrs != nullptr) {
        if (const qvx::runtime::CgseValue* value = attrs->get(capacity)) {
          const qvx::runtime::CapacityReading reading = qvx::runtime::capacity_of_value(*value);
          if (!reading.usable) return UnusableCapacity{std::string(names[u]), std::string(names[v]), *value};
          c = reading.value;
        }
      }
      if (seen) {
        recorded.push_back({kNone, u, v, c});
        continue;
      }
      const std::uint64_t i = fill[rank[u]]++;
      if (u == v) {
        placed[i] = {rank[v], c, i, i};
      } else {
        const std::uint64_t j = fill[rank[v]]++;
        placed[i] = {rank[v], c, i, j};
        placed[j] = {rank[u], ArcRows<Store>::directed ? -1.0 : c, j, i};
      }
      if (record) recorded.push_back({i, u, v, c});
    }
  }
  fill.clear();
  fill.shrink_to_fit();

  IndexedResidual& r = out.residual;
  r.names.clear();
  r.names.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) r.names.emplace_back(names[dense_of_rank[i]]);

  // Each row by head; of several entries for one head the existing one wins, a not-yet-existing
  // reverse arc only when nothing else names the pair (a simple store has one edge per pair and
  // direction, so nothing else competes).
  r.offsets.assign(n + 1, 0);
  r.heads.clear();
  r.residual.clear();
  r.reverse.clear();
  r.heads.reserve(placed.size());
  r.residual.reserve(placed.size());
  r.reverse.reserve(placed.size());
  std::vector<std::uint64_t> arc_of(placed.size());
  for (std::uint64_t u = 0; u < n; ++u) {
    const auto first = placed.begin() + static_cast<std::ptrdiff_t>(start[u]);
    const auto last = placed.begin() + static_cast<std::ptrdiff_t>(start[u + 1]);
    stable_sort_small(first, last, [](const Entry& a, const Entry& b) {
      if (a.head != b.head) return a.head < b.head;
      return !(a.capacity < 0.0) && b.capacity < 0.0;
    });
    for (auto it = first; it != last; ++it) {
      if (r.heads.size() == r.offsets[u] || r.heads.back() != it->head) {
        r.heads.push_back(it->head);
        r.residual.push_back(it->capacity);
        r.reverse.push_back(it->partner);  // a place until every arc is numbered
      }
      arc_of[it->id] = r.heads.size() - 1;
    }
    r.offsets[u + 1] = r.heads.size();
  }
  for (std::uint64_t& x : r.reverse) x = arc_of[x];
  for (FlowNetwork::Recorded& rec : recorded) {
    if (rec.arc != kNone) {
      rec.arc = arc_of[rec.arc];
      continue;
    }
    const std::uint64_t ru = rank[rec.u], rv = rank[rec.v];
    const auto first = r.heads.begin() + static_cast<std::ptrdiff_t>(r.offsets[ru]);
    const auto last = r.heads.begin() + static_cast<std::ptrdiff_t>(r.offsets[ru + 1]);
    const auto it = std::lower_bound(first, last, rv);
    if (it == last || *it != rv) qvx::internal_failure("every row entry has its arc");
    rec.arc = static_cast<std::uint64_t>(it - r.heads.begin());
  }
  return std::nullopt;
}

template std::optional<UnusableCapacity> build_network(const qvx_classes::Graph&, std::string_view, bool,
                                                       FlowNetwork&, const std::vector<std::uint32_t>*);
template std::optional<UnusableCapacity> build_network(const qvx_classes::DiGraph&, std::string_view, bool,
                                                       FlowNetwork&, const std::vector<std::uint32_t>*);

double augment_to_maximum(IndexedResidual& r, std::uint64_t s, std::uint64_t t, SearchCounters& counters,
                          double limit, std::vector<std::uint64_t>* touched) {
  return augment_to_maximum(r, r.residual, s, t, counters, limit, touched);
}

double augment_to_maximum(const IndexedResidual& r, std::vector<double>& residual, std::uint64_t s, std::uint64_t t,
                          SearchCounters& counters, double limit, std::vector<std::uint64_t>* touched) {
  const std::uint64_t n = r.size();
  if (residual.size() != r.heads.size()) qvx::internal_failure("one residual per arc");
  std::vector<std::uint64_t> parent_arc(n, kNone);
  std::vector<std::uint64_t> stamp(n, 0);  // visited in search k when stamp == k
  std::vector<std::uint64_t> queue(n);     // every node enters once per search
  // The arrays through plain pointers and the counters in locals: nothing the search writes can
  // alias them, and the compiler keeps them in registers across the scan.
  const std::uint64_t* const offsets = r.offsets.data();
  const std::uint64_t* const heads = r.heads.data();
  const double* const res = residual.data();
  std::uint64_t* const seen = stamp.data();
  std::uint64_t* const parent = parent_arc.data();
  std::uint64_t* const q = queue.data();
  double flow = 0.0;
  for (std::uint64_t search = 1; !(flow >= limit); ++search) {
    std::uint64_t nodes = 1, arcs = 0, peak = std::max<std::uint64_t>(counters.peak, 1);
    std::size_t tail = 0;
    q[tail++] = s;
    seen[s] = search;
    bool reached = false;
    std::size_t head = 0;
    while (head < tail && !reached) {
      const std::uint64_t u = q[head++];
      const std::uint64_t last = offsets[u + 1];
      for (std::uint64_t a = offsets[u]; a < last; ++a) {
        const double room = res[a];
        if (room < 0.0) continue;  // not created yet
        ++arcs;
        const std::uint64_t v = heads[a];
        if (!(room > 0.0) || seen[v] == search) continue;
        parent[v] = a;
        seen[v] = search;
        ++nodes;
        if (v == t) {
          reached = true;
          break;
        }
        q[tail++] = v;
        peak = std::max<std::uint64_t>(peak, tail - head);
      }
    }
    counters.nodes += nodes;
    counters.arcs += arcs;
    counters.peak = peak;
    if (!reached) return flow;
    double b = std::numeric_limits<double>::infinity();
    for (std::uint64_t x = t; x != s;) {
      const std::uint64_t a = parent_arc[x];
      b = std::fmin(b, residual[a]);
      x = r.heads[r.reverse[a]];
    }
    if (!(std::isfinite(b) && b > 0.0)) return flow;
    for (std::uint64_t x = t; x != s;) {
      const std::uint64_t a = parent_arc[x];
      const std::uint64_t back = r.reverse[a];
      residual[a] = std::max(residual[a] - b, 0.0);
      if (residual[back] < 0.0) residual[back] = 0.0;
      residual[back] += b;
      if (touched != nullptr) {
        touched->push_back(a);
        touched->push_back(back);
      }
      x = r.heads[back];
    }
    flow += b;
  }
  return flow;
}

}  // namespace flow_detail

}  // namespace qvx::algo
