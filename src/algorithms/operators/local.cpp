// The ego graph, the power, the quotient, node identification, SNAP and dedensification.

#include "algorithms/operators/local.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "algorithms/operators/detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using qvx::runtime::AttrMap;
using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
// Marks an unreached node, a node outside the listed blocks or a dropped node. As the largest
// 64-bit value it cannot equal a dense position.
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// The two halves are mixed differently, so (a, b) and (b, a) are separate keys; unordered pairs
// must be put in order first, as first_sight does.
struct PairHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const noexcept {
    std::uint64_t h = p.first * 0x9E3779B97F4A7C15ULL;
    h ^= p.second + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ULL);
  }
};
using PairSet = std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, PairHash>;

// The hash and vector equality both depend on element order, so a caller that means a set must
// sort its key before the lookup.
struct VecHash {
  std::size_t operator()(const std::vector<std::uint64_t>& v) const noexcept {
    std::uint64_t h = 0xCBF29CE484222325ULL ^ v.size();
    for (std::uint64_t x : v) h = (h ^ x) * 0x100000001B3ULL + (h >> 29);
    return static_cast<std::size_t>(h);
  }
};

// (smaller, larger), true the first time the unordered pair is seen.
bool first_sight(PairSet& seen, std::uint64_t a, std::uint64_t b) {
  // For example, (5, 2) and (2, 5) are both stored as (2, 5), so the second call returns false. A
  // pair (a, a) is accepted once like the others.
  return seen.emplace(std::min(a, b), std::max(a, b)).second;
}

detail::IndexRows rows_of(const qvx_classes::Graph& g) { return detail::IndexRows(g.node_table(), g.row_table()); }

}  // namespace

// A breadth-first search from the center collects the nodes, then a second walk over their rows
// alone collects the edges. The distance array serves both phases: hop counts first, result
// positions afterwards.
qvx_classes::Graph ego_graph_kernel(const qvx_classes::Graph& g, std::string_view center, std::uint64_t radius) {
  qvx_classes::Graph r = operators_detail::result_store(g);
  const auto c = g.node_table().index_of(center);
  if (!c) return r;
  const std::size_t n = g.node_count();
  const detail::IndexRows rows = rows_of(g);
  // The queue is the discovery list; once the search is over, the distance array holds each
  // reached node's position in it.
  std::vector<std::uint64_t> dist(n, kNone);
  std::vector<std::uint64_t> queue{*c};
  dist[*c] = 0;
  // The queue grows inside the loop, so it is walked by index; a push_back may move its storage.
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint64_t x = queue[head];
    // Nodes at the radius are kept but not expanded. With radius 0 the center itself stops here
    // and is the only node reached.
    if (dist[x] >= radius) continue;
    for (std::uint64_t y : rows.row(x)) {
      if (y >= dist.size()) qvx::internal_failure("row entry within the node range");
      if (dist[y] != kNone) continue;
      dist[y] = dist[x] + 1;
      queue.push_back(y);
    }
  }
  std::vector<std::string_view> reached;
  reached.reserve(queue.size());
  for (std::size_t p = 0; p < queue.size(); ++p) {
    // Only the reached names are read: an ego is often a sliver of g.
    const auto name = g.node_table().name_at(queue[p]);
    if (!name) qvx::internal_failure("a reached node has a name");
    reached.push_back(*name);
    // Overwriting the hop count is possible only because the search is over. Unreached nodes still
    // hold kNone, which the edge walk uses as its membership test.
    dist[queue[p]] = p;
  }
  // This must come before the sort below: the positions in dist refer to discovery order, and the
  // store's nodes have to be numbered the same way.
  r.extend_nodes_unrecorded(std::span<const std::string_view>(reached));
  // The canonical walk restricted to the reached rows: nodes ascending, each row in row order, an
  // edge at its endpoint met first (y >= x), so only the ego's own rows are read, not all of g.
  std::sort(queue.begin(), queue.end());
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  for (std::uint64_t x : queue)
    for (std::uint64_t y : rows.row(x)) {
      // Each edge is taken from its lower endpoint, and a self-loop passes once as y == x. Edges
      // leaving the ego are dropped by the kNone test.
      if (y < x || dist[y] == kNone) continue;
      const AttrMap* a = g.edge_attrs_at_positions(x, y);
      if (a == nullptr) qvx::internal_failure("a row entry is an edge");
      // Attributes are looked up by g's positions, but the edge is stored by the result's. If
      // discovery order was 4, 1, 7, the edge 1-7 becomes (1, 2).
      edges.emplace_back(dist[x], dist[y], *a);
    }
  r.extend_index_attr_edges_unrecorded(std::move(edges));
  return r;
}

// Runs one breadth-first search per node, cut off at depth k, sharing a distance array that must
// be all kNone again before the next search starts. With k = 0 no search expands and the result
// has no edges.
qvx_classes::Graph power_kernel(const qvx_classes::Graph& g, std::uint64_t k) {
  qvx_classes::Graph r = operators_detail::result_store(g);
  const std::vector<std::string_view> names = g.node_table().live_names();
  r.extend_nodes_unrecorded(std::span<const std::string_view>(names));
  const std::size_t n = names.size();
  const detail::IndexRows rows = rows_of(g);
  std::vector<std::uint64_t> dist(n, kNone);
  std::vector<std::uint64_t> queue;
  // A search queues each node at most once, so n slots are enough for every round.
  queue.reserve(n);
  Pairs edges;
  for (std::uint64_t i = 0; i < n; ++i) {
    queue.assign(1, i);
    dist[i] = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint64_t x = queue[head];
      if (dist[x] >= k) continue;
      for (std::uint64_t y : rows.row(x)) {
        if (y >= n) qvx::internal_failure("row entry within the node range");
        if (dist[y] != kNone) continue;
        dist[y] = dist[x] + 1;
        queue.push_back(y);
        // Both ends of a pair find each other, so only the search from the lower one records it.
        // On the path 0-1-2-3 with k = 2, node 0 gives (0, 1) and (0, 2), node 1 gives (1, 2) and
        // (1, 3), and node 2 gives (2, 3).
        if (y > i) edges.emplace_back(i, y);
      }
    }
    for (std::uint64_t x : queue) dist[x] = kNone;  // only what this search touched
  }
  r.extend_index_edges_unrecorded(edges);
  return r;
}

qvx_classes::Graph quotient_graph_kernel(const qvx_classes::Graph& g,
                                         const std::vector<std::vector<std::string>>& blocks) {
  qvx_classes::Graph r = operators_detail::result_store(g);
  // A node that no block lists keeps kNone, and its edges are skipped below.
  std::vector<std::uint64_t> block(g.node_count(), kNone);
  for (std::uint64_t b = 0; b < blocks.size(); ++b)
    for (const std::string& key : blocks[b])
      if (auto i = g.node_table().index_of(key)) block[*i] = b;
  std::vector<std::string> names;
  names.reserve(blocks.size());
  for (std::uint64_t b = 0; b < blocks.size(); ++b) names.push_back(std::to_string(b));
  // Blocks are inserted in number order, so a block's number is also its node's position and the
  // edges can use it directly. An empty block still gets a node.
  r.extend_nodes_unrecorded(std::move(names));
  Pairs edges;
  PairSet seen;
  for (const auto& e : g.dense_edge_pairs()) {
    const std::uint64_t a = block[e.u], b = block[e.v];
    // Edges inside one block, self-loops among them, leave no trace in the quotient.
    if (a == kNone || b == kNone || a == b) continue;
    if (first_sight(seen, a, b)) edges.emplace_back(std::min(a, b), std::max(a, b));
  }
  r.extend_index_edges_unrecorded(edges);
  return r;
}

qvx_classes::Graph identified_nodes_kernel(const qvx_classes::Graph& g, std::string_view u, std::string_view v) {
  // Decided before any lookup, so the copy is returned even when the name is no node of g.
  if (u == v) {
    qvx_classes::Graph copy = g.clone();
    copy.set_runtime_policy(g.runtime_policy().clone());
    return copy;
  }
  qvx_classes::Graph r = operators_detail::result_store(g);
  // Either lookup may fail. Without v nothing is removed or merged; with v but no u, v is left out
  // and its edges go with it, since its index stays kNone.
  const auto vi = g.node_table().index_of(v);
  const auto ui = g.node_table().index_of(u);
  const operators_detail::LiveNodes live(g);
  const std::size_t n = live.names.size();
  std::vector<std::uint64_t> index(n, kNone);
  std::vector<std::pair<std::string, AttrMap>> kept;
  kept.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (vi && i == *vi) continue;
    // Positions close up over the gap v leaves: with four nodes and v at 1, nodes 0, 2 and 3 map
    // to 0, 1 and 2.
    index[i] = kept.size();
    kept.emplace_back(std::string(live.names[i]), g.node_attr_maps().at(live.slots[i]));
  }
  // Set only after the loop, because u may come later than v in node order and has no new position
  // until then.
  if (ui && vi) index[*vi] = index[*ui];
  r.extend_nodes_with_attrs_unrecorded(std::move(kept));
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  edges.reserve(g.edge_count());
  // Only edges at the merged node can repeat a pair (g is simple): its other ends are marked.
  const std::uint64_t merged = ui && vi ? index[*ui] : kNone;
  // With no merge the array is empty. It is not indexed then, because edges with a kNone end have
  // already returned and so cannot match merged.
  std::vector<char> joined(merged == kNone ? 0 : n, 0);
  operators_detail::each_edge_with_attrs(g, [&](std::uint64_t a, std::uint64_t b, const AttrMap& attrs) {
    const std::uint64_t x = index[a], y = index[b];
    if (x == kNone || y == kNone) return;
    if (x == y && a != b) return;  // the u-v edge: merging would make it a loop
    if (x == merged || y == merged) {
      // The mark goes on the end that is not the merged node. For a self-loop there both ends are
      // the merged node, so it marks itself, and a second loop from the other original is dropped.
      char& seen = joined[x == merged ? y : x];
      if (seen != 0) return;
      seen = 1;
    }
    // The mapping can reverse an edge's ends: with u at 0 and v at 3, the edge (2, 3) maps to 2
    // and 0 and is stored as (0, 2).
    edges.emplace_back(std::min(x, y), std::max(x, y), attrs);
  });
  r.extend_index_attr_edges_unrecorded(std::move(edges));
  return r;
}

// Groups nodes by attribute text, then renumbers them step by step by their own group and the
// groups around them until no group splits. Each step takes fresh numbers, and these show up in
// the supernode names, so the numbering is part of the result.
qvx_classes::Graph snap_aggregation_kernel(const qvx_classes::Graph& g, const std::vector<std::string>& attrs,
                                           const NameKey& key_of) {
  qvx_classes::Graph r = operators_detail::result_store(g);
  const operators_detail::LiveNodes live(g);
  const std::size_t n = live.names.size();
  if (n == 0) return r;
  // Initial groups by signature: each text length-prefixed, so that no two signatures run together.
  std::vector<std::uint64_t> group(n);
  std::uint64_t count = 0;
  {
    std::unordered_map<std::string, std::uint64_t> by_signature;
    std::string sig;
    for (std::size_t i = 0; i < n; ++i) {
      sig.clear();
      const AttrMap& m = g.node_attr_maps().at(live.slots[i]);
      for (const std::string& a : attrs) {
        const auto* value = m.get(a);
        const std::string text = value != nullptr ? value->to_text() : std::string();
        // The texts "ab", "c" give "2:ab1:c", while "a", "bc" give "1:a2:bc". A missing attribute
        // gives "0:", the same as a value with empty text.
        sig.append(std::to_string(text.size())).push_back(':');
        sig.append(text);
      }
      auto [it, fresh] = by_signature.try_emplace(sig, count);
      if (fresh) ++count;
      group[i] = it->second;
    }
  }
  const detail::IndexRows rows = rows_of(g);
  std::uint64_t base = count;  // the first number no grouping has used
  std::vector<std::uint64_t> next(n), key;
  std::uint64_t lo = 0;  // the current grouping's numbers lie in [lo, lo + count)
  // A step that is not stable adds at least one group and there are at most n groups, so a stable
  // step comes within n steps.
  for (std::uint64_t t = 0; t < n; ++t) {
    std::unordered_map<std::vector<std::uint64_t>, std::uint64_t, VecHash> numbers;
    numbers.reserve(count * 2);
    std::uint64_t made = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // The node's own group stays in slot 0, outside the sort and the deduplication, so nodes of
      // different groups can never share a key: groups split but do not merge.
      key.assign(1, group[i]);
      for (std::uint64_t y : rows.row(i)) {
        if (y >= n) qvx::internal_failure("row entry within the node range");
        key.push_back(group[y]);
      }
      std::sort(key.begin() + 1, key.end());
      // Only which groups are adjacent counts, not how often: a node of group 0 with neighbours in
      // groups 2, 1, 2 gets the key 0, 1, 2.
      key.erase(std::unique(key.begin() + 1, key.end()), key.end());
      auto [it, fresh] = numbers.try_emplace(key, base + made);
      if (fresh) ++made;
      next[i] = it->second;
    }
    // Since a step can only split groups, an equal count means the partition did not change.
    const bool stable = made == count;
    if (stable) {
      // The numbers that running all n steps would give.
      const std::uint64_t shift = (n - 1 - t) * made;
      // Each remaining step would only move the numbers up by made. With n = 5, stable at t = 1
      // and three groups, three steps remain and the shift is 9.
      for (std::uint64_t& x : next) x += shift;
      lo = base + shift;
    } else {
      lo = base;
    }
    group.swap(next);
    base += made;
    count = made;
    if (stable) break;
  }
  // Supernodes in order of their groups' first members; numbers are flat offsets from lo.
  std::vector<std::uint64_t> super(count, kNone);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t off = group[i] - lo;
    // A number below lo wraps to a huge unsigned offset, so this one test covers both ends of the
    // range.
    if (off >= count) qvx::internal_failure("a final group number within the last grouping");
    if (super[off] != kNone) continue;
    super[off] = names.size();
    // The name carries the full group number, while edges use the position held in super.
    names.push_back(key_of("Supernode-" + std::to_string(group[i])));
  }
  r.extend_nodes_unrecorded(std::move(names));
  Pairs edges;
  PairSet seen;
  for (const auto& e : g.dense_edge_pairs()) {
    const std::uint64_t a = group[e.u], b = group[e.v];
    if (a == b || !first_sight(seen, a, b)) continue;
    edges.emplace_back(super[std::min(a, b) - lo], super[std::max(a, b) - lo]);
  }
  r.extend_index_edges_unrecorded(edges);
  return r;
}

// Copies the structure into r, then edits r while reading degrees, rows and names from g alone.
// Compressors made for one hub therefore do not change the grouping for later hubs.
Dedensified dedensify_kernel(const qvx_classes::Graph& g, std::uint64_t threshold, const NameKey& key_of) {
  Dedensified out{operators_detail::result_store(g), {}};
  qvx_classes::Graph& r = out.store;
  const std::vector<std::string_view> names = g.node_table().live_names();
  const std::size_t n = names.size();
  r.extend_nodes_unrecorded(std::span<const std::string_view>(names));
  {
    Pairs pairs;
    pairs.reserve(g.edge_count());
    for (const auto& e : g.dense_edge_pairs()) pairs.emplace_back(e.u, e.v);
    r.extend_index_edges_unrecorded(pairs);
  }
  const detail::IndexRows rows = rows_of(g);
  std::vector<char> high(n, 0);
  bool any = false;
  // With threshold 0 every node is high, so no low-degree neighbours remain to group and r keeps
  // g's structure.
  for (std::size_t i = 0; i < n; ++i) any |= (high[i] = rows.row(i).size() >= threshold ? 1 : 0) != 0;
  if (!any) return out;
  // Storing h itself as the mark saves clearing the array between hubs: marks of an earlier hub no
  // longer compare equal.
  std::vector<std::uint64_t> near_h(n, kNone);  // near_h[w] == h: w is in h's row
  std::vector<std::uint64_t> key;
  for (std::uint64_t h = 0; h < n; ++h) {
    if (!high[h]) continue;
    const auto row_h = rows.row(h);
    for (std::uint64_t w : row_h) {
      if (w >= n) qvx::internal_failure("row entry within the node range");
      near_h[w] = h;
    }
    // Groups in order of their first member in h's row; each list in row order.
    std::unordered_map<std::vector<std::uint64_t>, std::size_t, VecHash> group_of;
    std::vector<std::vector<std::uint64_t>> groups;
    for (std::uint64_t v : row_h) {
      if (high[v]) continue;
      key.clear();
      for (std::uint64_t w : rows.row(v)) {
        if (w >= n) qvx::internal_failure("row entry within the node range");
        // h is in the row of each of its neighbours and would add nothing to the key. Neighbours
        // with no other shared hub get the empty key and form a group of their own.
        if (w != h && high[w] && near_h[w] == h) key.push_back(w);
      }
      // Equal sets must give equal vectors, since the map compares keys element by element.
      std::sort(key.begin(), key.end(), [&](std::uint64_t a, std::uint64_t b) { return names[a] < names[b]; });
      auto [it, fresh] = group_of.try_emplace(key, groups.size());
      if (fresh) groups.emplace_back();
      groups[it->second].push_back(v);
    }
    for (const auto& members : groups) {
      if (members.size() < 3) continue;
      // The number counts compressors over all hubs, not per hub, so names do not repeat.
      std::string name = "_compressor_" + std::to_string(out.compressors.size());
      const std::string c = key_of(name);
      r.add_node(c, {});
      r.add_edge(c, names[h], {});
      for (std::uint64_t v : members) {
        // The edge is still in r here: v belongs to one group per hub, each hub is visited once,
        // and a low-degree v is never a hub itself. For members x, y, z the edges to h become x-c,
        // y-c and z-c, with c-h added above.
        r.remove_edge(names[v], names[h]);
        r.add_edge(names[v], c, {});
      }
      // The plain name is recorded, while the store holds the key made from it. The move comes
      // last because the key was built from the name.
      out.compressors.push_back(std::move(name));
    }
  }
  return out;
}

}  // namespace qvx::algo
