// Articulation points, bridges, biconnectivity, local bridges, chains and biconnected components.

#include "algorithms/components/blocks.hpp"

#include <algorithm>
#include <unordered_map>
#include <span>
#include <unordered_set>

#include "algorithms/common/node_state_map.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Finds where an undirected graph falls apart when a node or an edge is removed, using depth-first
// searches that keep their own stack instead of recursing. One template search computes low-links
// for cut nodes and bridges, and another cuts its edge stack into blocks. Thin overloads run
// either one over a graph's own rows or over plain index vectors. The searches work on dense
// indices, which become names only once a search is done. Chain decomposition and the multigraph
// biconnectivity test have searches of their own.
constexpr std::uint64_t kUnseen = ~std::uint64_t{0};
constexpr const char* kLinear = "O(|V| + |E|)";

// Row entries pass through here before a search uses them as positions in vectors of length n:
// with n = 3, entry 2 passes and entry 3 fails.
std::uint64_t checked(std::uint64_t v, std::uint64_t n) {
  if (v >= n) qvx::internal_failure("index out of bounds");
  return v;
}

// The hash and pair equality both depend on order, so (2, 5) and (5, 2) are different keys.
// Callers must put the pair in one fixed order before inserting and looking up.
struct PairHash {
  std::size_t operator()(const IndexPair& p) const noexcept {
    return static_cast<std::size_t>(p.first * 0x9e3779b97f4a7c15ULL ^ (p.second + 0x632be59bd9b4e019ULL));
  }
};

// Restarts from each undiscovered node and numbers nodes from one clock. low[v] ends as the
// smallest number v's subtree reaches by going down tree edges and then along at most one other
// edge. On the path 0-1-2 the numbers are 1, 2, 3: finishing 2 compares low 3 with number 2 of
// node 1, so 1 is an articulation point and (1, 2) a bridge.
template <class Rows>
LowLink low_link(const Rows& rows, std::uint64_t n) {
  LowLink out;
  if (n == 0) return out;
  std::vector<std::uint64_t> disc(n, kUnseen), low(n, kUnseen), parent(n, kUnseen);
  std::vector<std::uint8_t> flagged(n, 0);
  std::vector<std::pair<std::uint64_t, std::size_t>> stack;
  std::uint64_t clock = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (disc[r] != kUnseen) continue;
    disc[r] = low[r] = ++clock;
    ++out.discovered;
    stack.assign(1, {r, 0});
    std::uint64_t root_children = 0;
    while (!stack.empty()) {
      // These are references into the stack, so advancing i saves the place in the row until u is
      // on top again. They may dangle once the stack grows, so u is not used after the push.
      auto& [u, i] = stack.back();
      const auto row = rows.row(u);
      if (i < row.size()) {
        const std::uint64_t w = checked(row[i++], n);
        ++out.scanned;
        if (disc[w] == kUnseen) {
          parent[w] = u;
          disc[w] = low[w] = ++clock;
          ++out.discovered;
          stack.emplace_back(w, 0);
        } else if (parent[u] != w) {
          // Passing over every entry equal to the parent makes parallel edges to it count once, so
          // they can still be a bridge. A self-loop compares u with its own number and changes
          // nothing.
          low[u] = std::min(low[u], disc[w]);
        }
        continue;
      }
      const std::uint64_t done = u;
      stack.pop_back();
      if (stack.empty()) break;
      const std::uint64_t p = stack.back().first;
      low[p] = std::min(low[p], low[done]);
      // For a root, low[done] >= disc[p] would hold for every child, so its children are only
      // counted here and the root is judged when its tree is finished.
      if (parent[p] == kUnseen) {
        ++root_children;
      } else if (low[done] >= disc[p] && flagged[p] == 0) {
        flagged[p] = 1;
        out.articulation.push_back(p);
      }
      // Strictly greater, because a subtree with a second edge back to p has low equal to disc[p]:
      // that edge is no bridge, though a non-root p still cuts the subtree off.
      if (low[done] > disc[p]) out.bridges.emplace_back(p, done);
    }
    // Had the root's second child been reachable from the first without the root, the search would
    // have found it there, so two children meet only at the root.
    if (root_children > 1 && flagged[r] == 0) {
      flagged[r] = 1;
      out.articulation.push_back(r);
    }
  }
  return out;
}

detail::IndexRows rows_of(const qvx_classes::Graph& g) { return detail::IndexRows(g.node_table(), g.row_table()); }

std::string name_at(const qvx_classes::Graph& g, std::uint64_t i) {
  auto n = g.node_table().name_at(i);
  if (!n) qvx::internal_failure("index out of bounds");
  return std::string(*n);
}

}  // namespace

LowLink low_link_search(const qvx_classes::Graph& g) { return low_link(rows_of(g), g.node_table().live_count()); }

LowLink low_link_search(const IndexRowVectors& rows) { return low_link(detail::VectorRows(rows), rows.size()); }

KernelOutput<std::vector<std::string>> tarjan_articulation_points(const qvx_classes::Graph& g) {
  LowLink s = low_link_search(g);
  std::vector<std::string> names;
  names.reserve(s.articulation.size());
  for (const std::uint64_t i : s.articulation) names.push_back(name_at(g, i));
  return {std::move(names), "tarjan_articulation_points", kLinear, s.discovered, s.scanned, 0};
}

// The search gives a bridge as parent and child, which depends on where it started. Storing it
// with the smaller index first lets each store edge match in either direction, and the edge goes
// out with its own u and v order.
std::vector<IndexPair> bridges_in_edge_order(const qvx_classes::Graph& g) {
  const LowLink s = low_link_search(g);
  std::vector<IndexPair> out;
  if (s.bridges.empty()) return out;
  std::unordered_set<IndexPair, PairHash> found;
  for (const auto& [p, c] : s.bridges) found.emplace(std::min(p, c), std::max(p, c));
  for (const qvx_classes::DensePair& e : g.dense_edge_pairs())
    if (found.count({std::min(e.u, e.v), std::max(e.u, e.v)}) != 0) out.emplace_back(e.u, e.v);
  return out;
}

// The counters come from this search alone; bridges_in_edge_order runs its own to find the pairs.
KernelOutput<std::vector<NamePair>> tarjan_bridges(const qvx_classes::Graph& g) {
  const LowLink s = low_link_search(g);
  std::vector<NamePair> names;
  for (const auto& [a, b] : bridges_in_edge_order(g)) names.emplace_back(name_at(g, a), name_at(g, b));
  return {std::move(names), "tarjan_bridges", kLinear, s.discovered, s.scanned, 0};
}

bool is_biconnected_kernel(const qvx_classes::Graph& g) {
  if (g.node_table().live_count() < 2) return false;
  // Connectivity needs its own test: the low-link search covers all components, so two separate
  // edges would show no articulation point and pass.
  if (!bfs_is_connected(g).value) return false;
  return low_link_search(g).articulation.empty();
}

std::vector<std::string_view> multigraph_articulation_points(const std::vector<std::string_view>& names,
                                                             const IndexRowVectors& rows) {
  std::vector<std::string_view> out;
  for (const std::uint64_t i : low_link_search(rows).articulation) out.push_back(names.at(i));
  return out;
}

// Searches from row 0 only and gives up at the first cut node instead of collecting them. Nodes
// never reached are caught at the end, when discovered falls short of n.
bool multigraph_is_biconnected(const IndexRowVectors& rows) {
  const std::uint64_t n = rows.size();
  if (n == 0) return false;
  std::vector<std::uint64_t> disc(n, kUnseen), low(n, kUnseen), parent(n, kUnseen);
  disc[0] = low[0] = 0;
  std::uint64_t next = 1, discovered = 1;
  bool root_has_child = false;
  struct Frame {
    std::uint64_t q, u;
    std::size_t i;
  };
  std::vector<Frame> stack{{kUnseen, 0, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const auto& row = rows[f.u];
    if (f.i < row.size()) {
      const std::uint64_t w = checked(row[f.i++], n);
      if (w == f.q || w == f.u) continue;
      if (disc[w] == kUnseen) {
        parent[w] = f.u;
        disc[w] = low[w] = next;
        if (f.u == 0) {
          if (root_has_child) return false;
          root_has_child = true;
        }
        // Taken out first because push_back may move the frames and leave f dangling.
        const std::uint64_t u = f.u;
        stack.push_back({u, w, 0});
        ++next;
        ++discovered;
      } else {
        low[f.u] = std::min(low[f.u], disc[w]);
      }
      continue;
    }
    const std::uint64_t u = f.u;
    stack.pop_back();
    const std::uint64_t p = parent[u];
    if (p != kUnseen) {
      low[p] = std::min(low[p], low[u]);
      // The root is excluded because its number is 0, so low[u] >= 0 holds for every child. Its
      // case is settled earlier, when a second child is entered.
      if (parent[p] != kUnseen && low[u] >= disc[p]) return false;
    }
  }
  return discovered == n;
}

// Walks u's row for each edge and asks whether v joins the same neighbour. In a triangle 0-1-2
// with a tail 2-3, only (2, 3) is returned.
std::vector<IndexPair> local_bridges_kernel(const qvx_classes::Graph& g) {
  const detail::IndexRows rows = rows_of(g);
  std::vector<IndexPair> out;
  for (const qvx_classes::DensePair& e : g.dense_edge_pairs()) {
    if (e.u == e.v) continue;
    bool on_triangle = false;
    for (const std::uint64_t d : rows.row(e.u)) {
      // Without this, a self-loop on either end would pass for a common neighbour: a loop on v
      // makes d == v satisfy the edge test.
      if (d == e.u || d == e.v) continue;
      if (g.has_edge_dense(e.v, d)) {
        on_triangle = true;
        break;
      }
    }
    if (!on_triangle) out.emplace_back(e.u, e.v);
  }
  return out;
}

// Walks depth-first, storing each non-tree edge at its earlier endpoint, then follows those edges
// in preorder and climbs tree parents up to a covered node. For the triangle 0-1-2 started at 0,
// node 0 holds the non-tree edge to 2, which gives the one chain (0, 2), (2, 1), (1, 0).
std::vector<std::vector<IndexPair>> chain_decomposition_kernel(const qvx_classes::Graph& g,
                                                              std::optional<std::string_view> root) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  std::vector<std::vector<IndexPair>> chains;
  if (n == 0) return chains;
  std::vector<std::uint64_t> starts;
  if (root) {
    auto r = nodes.index_of(*root);
    if (!r) return chains;
    starts.push_back(*r);
  } else {
    starts.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) starts[i] = i;
  }
  const detail::IndexRows rows = rows_of(g);
  NodeStateMap<bool> visited(n, false);
  NodeStateMap<std::optional<std::uint64_t>> parent(n, std::nullopt);
  std::vector<std::uint64_t> preorder;
  // node -> its entries (other node, non-tree), in insertion order
  std::vector<std::vector<std::pair<std::uint64_t, bool>>> lists(n);
  std::vector<std::pair<std::uint64_t, std::size_t>> stack;
  for (const std::uint64_t s : starts) {
    if (visited.get(s)) continue;
    visited.set_byte(s, true);
    preorder.push_back(s);
    stack.assign(1, {s, 0});
    while (!stack.empty()) {
      auto& [f, i] = stack.back();
      const auto row = rows.row(f);
      if (i >= row.size()) {
        stack.pop_back();
        continue;
      }
      const std::uint64_t e = checked(row[i++], n);
      const std::uint64_t from = f;
      if (!visited.get(e)) {
        visited.set_byte(e, true);
        parent.set_opt_index(e, from);
        lists[e].emplace_back(from, false);
        preorder.push_back(e);
        stack.emplace_back(e, 0);
        continue;
      }
      // The edge is stored once, in the list of the endpoint visited first.
      const auto& own = lists[from];
      // The edge is already known when it is the tree edge to from's parent or was recorded from
      // its other end. In the triangle, 2 records the edge at 0, so 0 skips it later.
      const bool known =
          std::any_of(own.begin(), own.end(), [&](const auto& entry) { return entry.first == e; });
      if (!known) lists[e].emplace_back(from, true);
    }
  }
  NodeStateMap<bool> covered(n, false);
  for (const std::uint64_t u0 : preorder) {
    // Covered before its edges are followed, so a climb from a descendant stops at u0 at the
    // latest and does not run past the root.
    covered.set_byte(u0, true);
    for (const auto& [v0, non_tree] : lists[u0]) {
      if (!non_tree) continue;
      std::vector<IndexPair>& chain = chains.emplace_back();
      std::uint64_t u = u0, v = v0;
      while (!covered.get(v)) {
        chain.emplace_back(u, v);
        covered.set_byte(v, true);
        u = v;
        auto p = parent.get(v);
        if (!p) qvx::internal_failure("chain runs past its tree's start");
        v = *p;
      }
      chain.emplace_back(u, v);
    }
  }
  return chains;
}

namespace {

// The block search over any row view of n nodes: on_block(edges) hears of each block as the run of
// its edges on the search's edge stack, deeper blocks first; the run is only valid during the call.
template <class Rows, class OnBlock>
void block_search(const Rows& rows, std::uint64_t n, OnBlock&& on_block) {
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> disc(n, 0), low(n, 0);
  // Take triangles 0-1-2 and 2-3-4 sharing node 2, searched from 0. When 3 finishes, the stack is
  // (0, 1), (1, 2), (2, 0), (2, 3), (3, 4), (4, 2). low[3] = 2 equals disc[2] and tree_position[3]
  // = 3, so the last three edges leave as one block.
  std::vector<IndexPair> edges;
  // Where the tree edge into each node was pushed: the only positions a block is cut back to.
  constexpr std::size_t kNoPosition = ~std::size_t{0};
  std::vector<std::size_t> tree_position(n, kNoPosition);
  struct Frame {
    std::uint64_t q, v;
    std::size_t i;
  };
  std::vector<Frame> frames;
  auto emit = [&](std::uint64_t, std::uint64_t v) {
    // The block is v's tree edge and everything pushed after it that deeper blocks have not
    // already cut off. The callback must run before the resize, since its span points into edges.
    const std::size_t from = tree_position[v];
    if (from == kNoPosition || from > edges.size()) qvx::internal_failure("tree edge without a recorded position");
    on_block(std::span<const IndexPair>(edges).subspan(from));
    edges.resize(from);
  };
  for (std::uint64_t s = 0; s < n; ++s) {
    if (visited[s] != 0) continue;
    // Numbers restart at 0 for each root, which works because nodes of different components are
    // never compared.
    disc[s] = low[s] = 0;
    visited[s] = 1;
    edges.clear();
    frames.assign(1, {s, s, 0});
    std::uint64_t counter = 1;
    while (!frames.empty()) {
      Frame& f = frames.back();
      const auto row = rows.row(f.v);
      if (f.i < row.size()) {
        const std::uint64_t x = checked(row[f.i++], n);
        const std::uint64_t v = f.v;
        if (x == f.q) continue;
        if (visited[x] != 0) {
          // x is a descendant that already pushed this edge from its side; a second push would
          // list the edge twice.
          if (disc[x] > disc[v]) continue;
          low[v] = std::min(low[v], disc[x]);
          edges.emplace_back(v, x);
        } else {
          disc[x] = low[x] = counter++;
          visited[x] = 1;
          frames.push_back({v, x, 0});
          tree_position[x] = edges.size();
          edges.emplace_back(v, x);
        }
        continue;
      }
      const Frame done = f;
      frames.pop_back();
      if (frames.empty()) break;
      // The parent is the root, which has the smallest number, so each of its children closes a
      // block without a low test.
      if (frames.size() == 1) {
        emit(done.q, done.v);
      } else {
        if (low[done.v] >= disc[done.q]) emit(done.q, done.v);
        // After an emit this changes nothing, as low[done.v] is then at least disc[done.q].
        low[done.q] = std::min(low[done.q], low[done.v]);
      }
    }
  }
}

// Each block's nodes in the order its edges first name them. A node belongs to the block whose
// number it was last stamped with; a node sits in many blocks, so stamps are never cleared.
template <class Rows>
std::vector<std::vector<std::uint64_t>> block_nodes(const Rows& rows, std::uint64_t n) {
  std::vector<std::vector<std::uint64_t>> out;
  std::vector<std::uint64_t> stamp(n, 0);
  std::uint64_t block = 0;
  block_search(rows, n, [&](std::span<const IndexPair> edges) {
    std::vector<std::uint64_t>& nodes = out.emplace_back();
    // Numbering starts at 1, so the initial 0 in stamp means the node is in no block yet.
    ++block;
    auto add = [&](std::uint64_t x) {
      if (stamp[x] == block) return;
      stamp[x] = block;
      nodes.push_back(x);
    };
    for (const auto& [a, b] : edges) {
      add(a);
      add(b);
    }
  });
  return out;
}

}  // namespace

std::vector<std::vector<IndexPair>> biconnected_edge_search(const IndexRowVectors& rows) {
  std::vector<std::vector<IndexPair>> out;
  block_search(detail::VectorRows(rows), rows.size(),
               [&](std::span<const IndexPair> edges) { out.emplace_back(edges.begin(), edges.end()); });
  return out;
}

std::vector<std::vector<IndexPair>> biconnected_edge_search(const qvx_classes::Graph& g) {
  std::vector<std::vector<IndexPair>> out;
  block_search(rows_of(g), g.node_table().live_count(),
               [&](std::span<const IndexPair> edges) { out.emplace_back(edges.begin(), edges.end()); });
  return out;
}

std::vector<std::vector<std::uint64_t>> biconnected_component_nodes(const IndexRowVectors& rows) {
  return block_nodes(detail::VectorRows(rows), rows.size());
}

std::vector<std::vector<std::uint64_t>> biconnected_component_nodes(const qvx_classes::Graph& g) {
  return block_nodes(rows_of(g), g.node_table().live_count());
}

IndexRowVectors collect_adjacency_index_rows(const qvx_classes::Graph& g) {
  const detail::IndexRows rows = rows_of(g);
  const std::uint64_t n = g.node_table().live_count();
  // The copy owns its indices and no longer depends on the graph's rows.
  IndexRowVectors out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto r = rows.row(i);
    out[i].assign(r.begin(), r.end());
  }
  return out;
}

}  // namespace qvx::algo
