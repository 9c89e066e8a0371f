// The minimum cycle basis core as it stood before the block shortcuts, kept as the reference the
// faster core must agree with cycle for cycle: every search from every node, nothing skipped.

#include "reference_minimum_cycle_basis.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_map>

#include "algorithms/common/distance_heap.hpp"
#include "runtime/error.hpp"

namespace mcb_reference {

using namespace qvx::algo;
using qvx::algo::union_find_root;


namespace {

// Stands for "no predecessor" and ends the chains walked in `two_sided`.
constexpr std::uint64_t kNone = ~std::uint64_t{0};
// Slack for comparing path lengths: a sum counts as shorter only when it wins by more than this,
// so rounding noise does not replace an equal path.
constexpr double kTol = 1e-12;
constexpr double kInf = std::numeric_limits<double>::infinity();

// An input edge with both ends in range, stored with a <= b. `pos` is its index in the caller's
// list, which differs from its index among the valid edges once an earlier edge was dropped.
struct ValidEdge {
  std::uint64_t pos;
  std::uint64_t a;
  std::uint64_t b;
  double w;
};

// The same edge with its ends renumbered 0..k-1 within the component. Components are sorted
// ascending, so a <= b survives the renumbering, and the pair keys depend on that.
struct LocalEdge {
  std::uint64_t pos;
  std::uint64_t a;
  std::uint64_t b;
  double w;
};

struct LiftedEntry {
  std::uint64_t to;
  std::uint64_t edge;
  double w;
};

// The lifted graph's rows, flat, in insertion order.
struct LiftedRows {
  // Has one entry more than there are rows: row x is entries[offsets[x]] up to, not including,
  // entries[offsets[x + 1]].
  std::vector<std::uint64_t> offsets;
  std::vector<LiftedEntry> entries;
  std::span<const LiftedEntry> row(std::uint64_t x) const {
    return {entries.data() + offsets[x], entries.data() + offsets[x + 1]};
  }
};

// Builds two copies of the component, x and x + k. An edge in `base` crosses between the copies,
// any other stays within each. With k = 3, edge (0, 1) becomes 0-4 and 3-1 when in `base`, else
// 0-1 and 3-4. A path from x to x + k therefore crosses an odd number of times.
void build_lifted(std::uint64_t k, const std::vector<LocalEdge>& edges, const std::vector<std::uint8_t>& base,
                  LiftedRows& rows, std::vector<std::uint64_t>& fill) {
  // Run twice, to count and then to place, so both passes must yield the same edges in the same
  // order.
  auto each_lifted = [&](auto&& add) {
    for (std::uint64_t e = 0; e < edges.size(); ++e) {
      const std::uint64_t a = edges[e].a, b = edges[e].b;
      const double w = edges[e].w;
      if (base[e] != 0) {
        add(a, b + k, e, w);
        add(a + k, b, e, w);
      } else {
        add(a, b, e, w);
        add(a + k, b + k, e, w);
      }
    }
  };
  // Row sizes are counted one place to the right, so the running sum turns them into start
  // offsets. Sizes 2, 1, 3 give 0, 2, 3, 6.
  rows.offsets.assign(2 * k + 1, 0);
  each_lifted([&](std::uint64_t x, std::uint64_t y, std::uint64_t, double) {
    ++rows.offsets[x + 1];
    if (x != y) ++rows.offsets[y + 1];
  });
  for (std::uint64_t x = 0; x < 2 * k; ++x) rows.offsets[x + 1] += rows.offsets[x];
  rows.entries.resize(rows.offsets[2 * k]);
  fill.assign(rows.offsets.begin(), rows.offsets.end() - 1);
  each_lifted([&](std::uint64_t x, std::uint64_t y, std::uint64_t e, double w) {
    rows.entries[fill[x]++] = LiftedEntry{y, e, w};
    // An edge from a node to itself within one layer gets a single entry, matching the count
    // above.
    if (x != y) rows.entries[fill[y]++] = LiftedEntry{x, e, w};
  });
}

// dist(x, nearest end of a crossing edge) in the component graph, for every local node: any lifted
// path from x to its copy projects onto a closed walk from x over a crossing edge, so twice this
// distance bounds x's lifted distance from below.
void crossing_distances(std::uint64_t k, const std::vector<LocalEdge>& edges, const std::vector<std::uint8_t>& base,
                        const LiftedRows& plain, std::vector<double>& out, DistanceHeap& heap) {
  // Shortest-path search from all ends of crossing edges at once, each starting at 0. Nodes that
  // cannot reach one keep infinity, and the caller skips them.
  out.assign(k, kInf);
  heap.clear();
  std::uint64_t counter = 0;
  for (std::uint64_t e = 0; e < edges.size(); ++e)
    if (base[e] != 0)
      for (const std::uint64_t x : {edges[e].a, edges[e].b})
        if (out[x] != 0.0) {
          out[x] = 0.0;
          heap.push(DistanceHeapEntry{0.0, counter++, x});
        }
  while (auto top = heap.pop()) {
    const auto [d, c, v] = *top;
    // The heap keeps outdated entries; one longer than the node's present distance was replaced by
    // a later push.
    if (d > out[v]) continue;
    for (const LiftedEntry& en : plain.row(v)) {
      const double nd = d + en.w;
      if (nd < out[en.to]) {
        out[en.to] = nd;
        heap.push(DistanceHeapEntry{nd, counter++, en.to});
      }
    }
  }
}

// Stops at the largest value instead of wrapping, so a later entry never gets a smaller number
// than an earlier one.
std::uint64_t next_counter(std::uint64_t& c) {
  if (c != std::numeric_limits<std::uint64_t>::max()) ++c;
  return c;
}

// Scratch of the searches, sized once per component and reset through the touched lists.
struct Searches {
  // `lifted` is 2k, both copies of the component. Index 0 of the paired arrays belongs to the
  // search from s, index 1 to the search from t.
  explicit Searches(std::uint64_t lifted) : dist(lifted, kInf) {
    for (int side = 0; side < 2; ++side) {
      final_flag[side].assign(lifted, 0);
      seen_flag[side].assign(lifted, 0);
      final_dist[side].assign(lifted, 0.0);
      seen_dist[side].assign(lifted, 0.0);
      pred[side].assign(lifted, kNone);
    }
  }
  std::vector<double> dist;
  std::vector<std::uint64_t> touched;
  DistanceHeap heap;
  // The flags say whether the matching `final_dist` and `seen_dist` values mean anything, so a
  // reset clears the flags and predecessors and leaves the distances stale.
  std::vector<std::uint8_t> final_flag[2], seen_flag[2];
  std::vector<double> final_dist[2], seen_dist[2];
  std::vector<std::uint64_t> pred[2];
  std::vector<std::uint64_t> touched_sides;
  DistanceHeap side_heap[2];
  // Both run on over all searches of the component and are not reset between them.
  std::uint64_t scanned = 0;
  std::uint64_t peak = 0;
};

// The lifted distance from s to t, or none. A search whose queue reaches `cutoff` (within the
// tolerance) can no longer beat it and ends without a result: the queue leaves in distance order.
std::optional<double> single_target(const LiftedRows& rows, std::uint64_t s, std::uint64_t t, double cutoff,
                                    Searches& st) {
  // Must come before the list is replaced: only listed nodes differ from infinity, so this
  // restores the whole array at the cost of the last search alone.
  for (const std::uint64_t x : st.touched) st.dist[x] = kInf;
  st.touched.assign(1, s);
  st.dist[s] = 0.0;
  st.heap.clear();
  std::uint64_t counter = 0;
  st.heap.push(DistanceHeapEntry{0.0, 0, s});
  while (auto top = st.heap.pop()) {
    const auto [d, c, v] = *top;
    if (d > st.dist[v] + kTol) continue;
    // With a cutoff of 5, the first entry at 5 or more ends the search. The first start of a round
    // has an infinite cutoff and is never stopped here.
    if (!(d + kTol < cutoff)) return std::nullopt;
    // Accepted when popped, not when first reached, because a shorter way to t could still be
    // waiting in the queue.
    if (v == t) return d;
    st.peak = std::max<std::uint64_t>(st.peak, st.heap.size());
    for (const LiftedEntry& en : rows.row(v)) {
      ++st.scanned;
      const double nd = en.w + d;
      if (st.dist[en.to] > nd + kTol) {
        // An infinite distance means a first visit, so each node is listed once.
        if (st.dist[en.to] == kInf) st.touched.push_back(en.to);
        st.dist[en.to] = nd;
        st.heap.push(DistanceHeapEntry{nd, next_counter(counter), en.to});
      }
    }
  }
  return std::nullopt;
}

// The lifted path from s to t by the two-sided search, or none.
std::optional<std::vector<std::uint64_t>> two_sided(const LiftedRows& rows, std::uint64_t s, std::uint64_t t,
                                                    Searches& st) {
  for (const std::uint64_t x : st.touched_sides)
    for (int side = 0; side < 2; ++side) {
      st.final_flag[side][x] = st.seen_flag[side][x] = 0;
      st.pred[side][x] = kNone;
    }
  st.touched_sides.clear();
  // Call this before setting any flag of x: it lists x only while all four flags are clear, and an
  // unlisted node would carry its flags into the next search.
  auto touch = [&](std::uint64_t x) {
    if (!st.seen_flag[0][x] && !st.seen_flag[1][x] && !st.final_flag[0][x] && !st.final_flag[1][x])
      st.touched_sides.push_back(x);
  };
  for (auto& h : st.side_heap) h.clear();
  touch(s);
  st.seen_flag[0][s] = 1;
  st.seen_dist[0][s] = 0.0;
  touch(t);
  st.seen_flag[1][t] = 1;
  st.seen_dist[1][t] = 0.0;
  st.side_heap[0].push(DistanceHeapEntry{0.0, 0, s});
  st.side_heap[1].push(DistanceHeapEntry{0.0, 1, t});
  // Numbers 0 and 1 went to the two starting entries.
  std::uint64_t counter = 1;
  std::optional<std::pair<std::uint64_t, double>> meet;
  int side = 0;
  while (!st.side_heap[0].empty() && !st.side_heap[1].empty()) {
    // The sides take turns, one pop each; a pop that proves outdated still uses up the turn.
    const int cur = side, other = 1 - side;
    side = other;
    const auto [d, c, v] = *st.side_heap[cur].pop();
    if (st.final_flag[cur][v]) continue;
    st.final_flag[cur][v] = 1;
    st.final_dist[cur][v] = d;
    // A node final on both sides ends the search, but the path goes through `meet`, the best
    // joining node seen so far, which may be another node.
    if (st.final_flag[other][v]) {
      if (!meet) return std::nullopt;
      // This is 2k + 1, more than the number of lifted nodes, so a longer chain must contain a
      // loop and is reported as an internal failure rather than followed forever.
      const std::uint64_t limit = rows.offsets.size();
      std::vector<std::uint64_t> path;
      for (std::uint64_t x = meet->first; x != kNone; x = st.pred[0][x]) {
        if (path.size() > limit) qvx::internal_failure("a predecessor chain ends");
        path.push_back(x);
      }
      std::reverse(path.begin(), path.end());
      // Starts one step past the meeting node, which the first half already holds, and follows the
      // other side's predecessors forward to t.
      for (std::uint64_t x = st.pred[1][meet->first]; x != kNone; x = st.pred[1][x]) {
        if (path.size() > 2 * limit) qvx::internal_failure("a predecessor chain ends");
        path.push_back(x);
      }
      return path;
    }
    st.peak = std::max<std::uint64_t>(st.peak, st.side_heap[cur].size());
    for (const LiftedEntry& en : rows.row(v)) {
      ++st.scanned;
      const std::uint64_t y = en.to;
      const double vw = en.w + d;
      if (st.final_flag[cur][y]) {
        // Only a negative weight could undercut a final distance.
        if (vw + kTol < st.final_dist[cur][y]) return std::nullopt;
        continue;
      }
      if (st.seen_flag[cur][y] && !(vw + kTol < st.seen_dist[cur][y])) continue;
      touch(y);
      st.seen_dist[cur][y] = vw;
      st.seen_flag[cur][y] = 1;
      st.side_heap[cur].push(DistanceHeapEntry{vw, next_counter(counter), y});
      st.pred[cur][y] = v;
      // A node reached from both sides joins a full path: 2 from s and 3 from t make 5. A total
      // within the tolerance of the best keeps the earlier meeting node.
      if (st.seen_flag[other][y]) {
        const double total = vw + st.seen_dist[other][y];
        if (!meet || total + kTol < meet->second) meet = std::pair{y, total};
      }
    }
  }
  return std::nullopt;
}

struct FoundCycle {
  std::vector<std::uint64_t> nodes;  // local indices
  std::vector<std::uint64_t> edges;  // component edge indices
};

// Component edges by their local endpoint pair.
using PairEdges = std::unordered_map<std::uint64_t, std::uint64_t>;

// The cycle of a lifted path: the edges it uses an odd number of times, each with the node the step
// reaches, in path order. `parity` is all zero on entry and left so.
std::optional<FoundCycle> lifted_path_to_cycle(std::uint64_t k, const PairEdges& pair_edges,
                                               const std::vector<std::uint64_t>& path,
                                               std::vector<std::uint8_t>& parity) {
  struct Step {
    std::uint64_t y;
    std::uint64_t edge;
  };
  std::vector<Step> steps;
  for (std::size_t i = 1; i < path.size(); ++i) {
    // The remainder drops the layer: with k = 3, lifted node 4 is local node 1. The key is smaller
    // * k + larger, so nodes 2 and 1 give 1 * 3 + 2 = 5 in either direction.
    const std::uint64_t x = path[i - 1] % k, y = path[i] % k;
    const auto it = pair_edges.find(std::min(x, y) * k + std::max(x, y));
    if (it == pair_edges.end()) {
      // `parity` is shared between calls, so the marks made so far are undone before leaving.
      for (const Step& s : steps) parity[s.edge] = 0;
      return std::nullopt;
    }
    steps.push_back(Step{y, it->second});
    parity[it->second] ^= 1;
  }
  FoundCycle c;
  // Steps over edges 4, 7, 4 leave only 7, as the two uses of 4 cancel. Clearing the mark at the
  // first kept step stops an edge used three times from being listed again and restores the
  // all-zero state.
  for (const Step& s : steps)
    if (parity[s.edge] != 0) {
      parity[s.edge] = 0;
      c.nodes.push_back(s.y);
      c.edges.push_back(s.edge);
    }
  if (c.edges.empty()) return std::nullopt;
  return c;
}

// Components by stack searches from each unmarked node in ascending order, each sorted ascending.
std::vector<std::vector<std::uint64_t>> components_of(std::uint64_t n, const std::vector<ValidEdge>& edges) {
  std::vector<std::uint64_t> offsets(n + 1, 0);
  for (const auto& e : edges)
    if (e.a != e.b) {
      ++offsets[e.a + 1];
      ++offsets[e.b + 1];
    }
  for (std::uint64_t x = 0; x < n; ++x) offsets[x + 1] += offsets[x];
  std::vector<std::uint64_t> nbrs(offsets[n]);
  std::vector<std::uint64_t> fill(offsets.begin(), offsets.end() - 1);
  for (const auto& e : edges)
    if (e.a != e.b) {
      nbrs[fill[e.a]++] = e.b;
      nbrs[fill[e.b]++] = e.a;
    }
  std::vector<std::uint8_t> marked(n, 0);
  std::vector<std::vector<std::uint64_t>> comps;
  std::vector<std::uint64_t> stack;
  for (std::uint64_t s = 0; s < n; ++s) {
    if (marked[s] != 0) continue;
    // Marked when pushed, not when popped, so no node is stacked twice.
    marked[s] = 1;
    stack.assign(1, s);
    std::vector<std::uint64_t> comp;
    while (!stack.empty()) {
      const std::uint64_t x = stack.back();
      stack.pop_back();
      comp.push_back(x);
      for (std::uint64_t j = offsets[x]; j < offsets[x + 1]; ++j)
        if (marked[nbrs[j]] == 0) {
          marked[nbrs[j]] = 1;
          stack.push_back(nbrs[j]);
        }
    }
    // The position in this sorted list becomes the local index, which keeps local order equal to
    // node order.
    std::sort(comp.begin(), comp.end());
    comps.push_back(std::move(comp));
  }
  return comps;
}

std::vector<ValidEdge> valid_edges(std::uint64_t n, const std::vector<WeightedDenseEdge>& edges) {
  std::vector<ValidEdge> out;
  out.reserve(edges.size());
  for (std::uint64_t p = 0; p < edges.size(); ++p) {
    const auto& e = edges[p];
    // The range test comes first, so an edge with an end outside 0..n-1 is dropped whatever its
    // weight; only edges that stay can fail the weight test.
    if (e.u >= n || e.v >= n) continue;
    if (!std::isfinite(e.weight) || e.weight < 0) qvx::internal_failure("basis weights are finite and not negative");
    out.push_back(ValidEdge{p, std::min(e.u, e.v), std::max(e.u, e.v), e.weight});
  }
  return out;
}

// The component of every node and the valid edges of every component, in valid-edge order.
struct Grouped {
  std::vector<std::vector<std::uint64_t>> comps;
  std::vector<std::uint64_t> comp_of;                  // by node
  std::vector<std::vector<std::uint64_t>> comp_edges;  // valid-edge indices per component
};

Grouped group(std::uint64_t n, const std::vector<ValidEdge>& valid) {
  Grouped g;
  g.comps = components_of(n, valid);
  g.comp_of.assign(n, 0);
  for (std::uint64_t c = 0; c < g.comps.size(); ++c)
    for (const std::uint64_t x : g.comps[c]) g.comp_of[x] = c;
  g.comp_edges.resize(g.comps.size());
  // Both ends lie in one component, so looking up `a` is enough.
  for (std::uint64_t j = 0; j < valid.size(); ++j) g.comp_edges[g.comp_of[valid[j].a]].push_back(j);
  return g;
}

}  // namespace

// Each component starts with one edge set per chord. Each round takes one set, finds the lightest
// closed walk that uses its edges an odd number of times, records it as a cycle, and adjusts the
// remaining sets so that they meet that cycle an even number of times. Later rounds thus yield
// cycles independent of those already found.
KernelOutput<CycleList> reference_minimum_cycle_basis_core(std::uint64_t n, const std::vector<WeightedDenseEdge>& edges,
                                                 const std::optional<std::vector<std::uint64_t>>& chord_order) {
  KernelOutput<CycleList> out{{}, "minimum_cycle_basis_core", "O(|E|^2 * |V| log |V|)", n, 0, 0};
  if (n == 0 || edges.empty()) return out;
  const std::vector<ValidEdge> valid = valid_edges(n, edges);
  if (valid.empty()) return out;
  const Grouped grouped = group(n, valid);
  // The given chord order, split by component, each keeping the given order.
  std::vector<std::vector<std::uint64_t>> given(grouped.comps.size());
  if (chord_order) {
    std::unordered_map<std::uint64_t, std::uint64_t> valid_of_pos;
    valid_of_pos.reserve(valid.size());
    for (std::uint64_t j = 0; j < valid.size(); ++j) valid_of_pos.emplace(valid[j].pos, j);
    for (const std::uint64_t p : *chord_order) {
      const auto it = valid_of_pos.find(p);
      // Positions that name no valid edge are ignored.
      if (it != valid_of_pos.end()) given[grouped.comp_of[valid[it->second].a]].push_back(it->second);
    }
  }
  std::vector<std::uint64_t> local(n, 0);
  std::uint64_t scanned = 0, peak = 0;
  for (std::uint64_t ci = 0; ci < grouped.comps.size(); ++ci) {
    const auto& comp = grouped.comps[ci];
    const auto& member_edges = grouped.comp_edges[ci];
    if (member_edges.empty()) continue;
    const std::uint64_t k = comp.size();
    // Rewritten for each component, so only entries of the present component's nodes may be read.
    for (std::uint64_t x = 0; x < k; ++x) local[comp[x]] = x;
    std::vector<LocalEdge> cedges;
    cedges.reserve(member_edges.size());
    for (const std::uint64_t j : member_edges)
      cedges.push_back(LocalEdge{valid[j].pos, local[valid[j].a], local[valid[j].b], valid[j].w});
    const std::uint64_t m = cedges.size();
    // Spanning forest in component edge order.
    std::vector<std::uint64_t> parent(k);
    for (std::uint64_t x = 0; x < k; ++x) parent[x] = x;
    std::vector<std::uint8_t> tree(m, 0);
    for (std::uint64_t e = 0; e < m; ++e) {
      // A self-loop joins nothing, so it never enters the forest and becomes a chord.
      if (cedges[e].a == cedges[e].b) continue;
      const std::uint64_t ra = union_find_root(parent, cedges[e].a), rb = union_find_root(parent, cedges[e].b);
      if (ra == rb) continue;
      // The smaller root wins, which makes the forest depend only on edge order.
      parent[std::max(ra, rb)] = std::min(ra, rb);
      tree[e] = 1;
    }
    // Chords: the given ones first, in the given order, then the rest in edge order.
    std::unordered_map<std::uint64_t, std::uint64_t> edge_of_valid;
    for (std::uint64_t e = 0; e < m; ++e) edge_of_valid.emplace(member_edges[e], e);
    std::vector<std::uint8_t> taken(m, 0);
    std::vector<std::uint64_t> chords;
    for (const std::uint64_t j : given[ci]) {
      const std::uint64_t e = edge_of_valid.at(j);
      // Skips forest edges and repeats in the given order, so each chord is listed once.
      if (tree[e] != 0 || taken[e] != 0) continue;
      taken[e] = 1;
      chords.push_back(e);
    }
    for (std::uint64_t e = 0; e < m; ++e)
      if (tree[e] == 0 && taken[e] == 0) chords.push_back(e);
    if (chords.empty()) continue;
    std::vector<std::vector<std::uint8_t>> vectors;
    vectors.reserve(chords.size());
    // In a triangle with edges 0-1, 1-2, 0-2, the first two form the tree and the third is the
    // only chord, giving the single set 0, 0, 1.
    for (const std::uint64_t e : chords) {
      std::vector<std::uint8_t> v(m, 0);
      v[e] = 1;
      vectors.push_back(std::move(v));
    }
    PairEdges pair_edges;
    pair_edges.reserve(m);
    // Relies on a <= b to match the smaller-first key looked up later. `emplace` leaves an
    // existing key alone, so the first edge of an endpoint pair stands for it.
    for (std::uint64_t e = 0; e < m; ++e) pair_edges.emplace(cedges[e].a * k + cedges[e].b, e);
    Searches st(2 * k);
    LiftedRows rows;
    std::vector<std::uint64_t> fill;
    std::vector<std::uint8_t> parity(m, 0);
    // The component graph itself (the lifted graph's first layer without crossings), for the bounds.
    LiftedRows plain;
    {
      // Self-loops are left out because, with weights of at least 0, they cannot shorten any
      // distance.
      std::vector<LocalEdge> loops_out;
      for (const LocalEdge& e : cedges)
        if (e.a != e.b) loops_out.push_back(e);
      build_lifted(k, loops_out, std::vector<std::uint8_t>(loops_out.size(), 0), plain, fill);
    }
    std::vector<double> bound;
    while (!vectors.empty()) {
      // Taken from the back, so the last chord is handled first and the order of chords decides
      // the order of the cycles.
      const std::vector<std::uint8_t> base = std::move(vectors.back());
      vectors.pop_back();
      build_lifted(k, cedges, base, rows, fill);
      crossing_distances(k, cedges, base, plain, bound, st.heap);
      double best = kInf;
      std::optional<std::uint64_t> start;
      for (std::uint64_t x = 0; x < k; ++x) {
        // A node whose bound already reaches the best cannot become the start; the margin covers the
        // rounding of sums taken in another order.
        if (bound[x] == kInf || 2 * bound[x] * (1 - 1e-9) >= best) continue;
        const std::optional<double> d = single_target(rows, x, x + k, best, st);
        // Only a clear improvement replaces the start, so among equal lengths the lowest local
        // index stays.
        if (d && *d + kTol < best) {
          best = *d;
          start = x;
        }
      }
      if (!start) continue;
      // The first search returns a length only; this one repeats the winning start to get the
      // nodes.
      const auto path = two_sided(rows, *start, *start + k, st);
      if (!path) continue;
      auto cycle = lifted_path_to_cycle(k, pair_edges, *path, parity);
      if (!cycle) continue;
      // Say the cycle has edges 0, 2, 3 and `base` is {3}. A set {2} meets the cycle once, so it
      // becomes {2, 3}, which meets it twice.
      for (auto& v : vectors) {
        std::uint8_t p = 0;
        for (const std::uint64_t e : cycle->edges) p ^= v[e];
        if (p != 0)
          for (std::uint64_t e = 0; e < m; ++e) v[e] ^= base[e];
      }
      // Back from local indices to the caller's node numbers, before the list is moved out.
      for (auto& x : cycle->nodes) x = comp[x];
      out.value.push_back(std::move(cycle->nodes));
    }
    // Scans add up over components while the peak is their maximum; the work of
    // `crossing_distances` enters neither.
    scanned += st.scanned;
    peak = std::max(peak, st.peak);
  }
  out.edges_scanned = scanned;
  out.queue_peak = peak;
  return out;
}

}  // namespace mcb_reference
