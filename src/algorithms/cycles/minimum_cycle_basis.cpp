// Minimum-weight cycle basis by orthogonal vectors: per chord vector, the lightest cycle that meets
// it in an odd number of edges is the shortest path from a node to its copy in the two-layer lifted
// graph; the remaining vectors are then made orthogonal to it. Ties are broken by fixed rules (the
// first start node within 1e-12, heap entries by distance then push number), so the basis and its
// order are fixed by the edge order and the chord order. Only the start node's search is cut short
// (by the vector's block and by searches to half the weight to beat, which bound a node's distance
// from below); the path from the start is the two-sided search over the whole component, as its
// push order decides among equally light cycles.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <unordered_map>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/cycles/cycles.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr std::uint64_t kNone = ~std::uint64_t{0};
constexpr double kTol = 1e-12;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ValidEdge {
  std::uint64_t pos;
  std::uint64_t a;
  std::uint64_t b;
  double w;
};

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
  std::vector<std::uint64_t> offsets;
  std::vector<LiftedEntry> entries;
  std::span<const LiftedEntry> row(std::uint64_t x) const {
    return {entries.data() + offsets[x], entries.data() + offsets[x + 1]};
  }
};

void build_lifted(std::uint64_t k, const std::vector<LocalEdge>& edges, const std::vector<std::uint8_t>& base,
                  LiftedRows& rows, std::vector<std::uint64_t>& fill) {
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
    if (x != y) rows.entries[fill[y]++] = LiftedEntry{x, e, w};
  });
}

// dist(x, nearest end of a crossing edge) in the component graph, for every local node: any lifted
// path from x to its copy projects onto a closed walk from x over a crossing edge, so twice this
// distance bounds x's lifted distance from below.
void crossing_distances(std::uint64_t k, const std::vector<LocalEdge>& edges, const std::vector<std::uint8_t>& base,
                        const LiftedRows& plain, std::vector<double>& out, DistanceHeap& heap) {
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

std::uint64_t next_counter(std::uint64_t& c) {
  if (c != std::numeric_limits<std::uint64_t>::max()) ++c;
  return c;
}

// Scratch of the searches, sized once per component and reset through the touched lists.
struct Searches {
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
  std::vector<std::uint8_t> final_flag[2], seen_flag[2];
  std::vector<double> final_dist[2], seen_dist[2];
  std::vector<std::uint64_t> pred[2];
  std::vector<std::uint64_t> touched_sides;
  DistanceHeap side_heap[2];
  std::uint64_t scanned = 0;
  std::uint64_t peak = 0;
};

// The lifted distance from s to t, or none. A search whose queue reaches `cutoff` (within the
// tolerance) can no longer beat it and ends without a result: the queue leaves in distance order.
std::optional<double> single_target(const LiftedRows& rows, std::uint64_t s, std::uint64_t t, double cutoff,
                                    Searches& st) {
  for (const std::uint64_t x : st.touched) st.dist[x] = kInf;
  st.touched.assign(1, s);
  st.dist[s] = 0.0;
  st.heap.clear();
  std::uint64_t counter = 0;
  st.heap.push(DistanceHeapEntry{0.0, 0, s});
  while (auto top = st.heap.pop()) {
    const auto [d, c, v] = *top;
    if (d > st.dist[v] + kTol) continue;
    if (!(d + kTol < cutoff)) return std::nullopt;
    if (v == t) return d;
    st.peak = std::max<std::uint64_t>(st.peak, st.heap.size());
    for (const LiftedEntry& en : rows.row(v)) {
      ++st.scanned;
      const double nd = en.w + d;
      if (st.dist[en.to] > nd + kTol) {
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
  std::uint64_t counter = 1;
  std::optional<std::pair<std::uint64_t, double>> meet;
  int side = 0;
  while (!st.side_heap[0].empty() && !st.side_heap[1].empty()) {
    const int cur = side, other = 1 - side;
    side = other;
    const auto [d, c, v] = *st.side_heap[cur].pop();
    if (st.final_flag[cur][v]) continue;
    st.final_flag[cur][v] = 1;
    st.final_dist[cur][v] = d;
    if (st.final_flag[other][v]) {
      if (!meet) return std::nullopt;
      const std::uint64_t limit = rows.offsets.size();
      std::vector<std::uint64_t> path;
      for (std::uint64_t x = meet->first; x != kNone; x = st.pred[0][x]) {
        if (path.size() > limit) qvx::internal_failure("a predecessor chain ends");
        path.push_back(x);
      }
      std::reverse(path.begin(), path.end());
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
    const std::uint64_t x = path[i - 1] % k, y = path[i] % k;
    const auto it = pair_edges.find(std::min(x, y) * k + std::max(x, y));
    if (it == pair_edges.end()) {
      for (const Step& s : steps) parity[s.edge] = 0;
      return std::nullopt;
    }
    steps.push_back(Step{y, it->second});
    parity[it->second] ^= 1;
  }
  FoundCycle c;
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
  for (std::uint64_t j = 0; j < valid.size(); ++j) g.comp_edges[g.comp_of[valid[j].a]].push_back(j);
  return g;
}

// The blocks (biconnected components) of a component by its edges: block[e] for every component
// edge (a self-loop is a block of its own), and per block its node and edge counts and its least
// local node. Iterative, so long paths and cycles cost no call stack.
struct Blocks {
  std::vector<std::uint64_t> of_edge;
  std::vector<std::uint64_t> nodes, edges, least;
};

Blocks blocks_of(std::uint64_t k, const std::vector<LocalEdge>& edges) {
  const std::uint64_t m = edges.size();
  Blocks out;
  out.of_edge.assign(m, kNone);
  std::vector<std::uint64_t> offsets(k + 1, 0);
  for (const LocalEdge& e : edges)
    if (e.a != e.b) {
      ++offsets[e.a + 1];
      ++offsets[e.b + 1];
    }
  for (std::uint64_t x = 0; x < k; ++x) offsets[x + 1] += offsets[x];
  std::vector<std::pair<std::uint64_t, std::uint64_t>> adj(offsets[k]);  // (neighbour, edge)
  {
    std::vector<std::uint64_t> fill(offsets.begin(), offsets.end() - 1);
    for (std::uint64_t e = 0; e < m; ++e)
      if (edges[e].a != edges[e].b) {
        adj[fill[edges[e].a]++] = {edges[e].b, e};
        adj[fill[edges[e].b]++] = {edges[e].a, e};
      }
  }
  std::vector<std::uint64_t> disc(k, kNone), low(k, 0), next(k, 0), parent_edge(k, kNone);
  std::vector<std::uint64_t> stack, edge_stack;
  std::uint64_t time = 0;
  auto close_block = [&](std::uint64_t until_edge) {
    const std::uint64_t id = out.nodes.size();
    std::uint64_t count = 0, least = kNone;
    std::vector<std::uint64_t> members;
    for (;;) {
      const std::uint64_t e = edge_stack.back();
      edge_stack.pop_back();
      out.of_edge[e] = id;
      ++count;
      members.push_back(edges[e].a);
      members.push_back(edges[e].b);
      if (e == until_edge) break;
    }
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    least = members.front();
    out.nodes.push_back(members.size());
    out.edges.push_back(count);
    out.least.push_back(least);
  };
  for (std::uint64_t root = 0; root < k; ++root) {
    if (disc[root] != kNone) continue;
    disc[root] = low[root] = time++;
    stack.assign(1, root);
    while (!stack.empty()) {
      const std::uint64_t v = stack.back();
      if (next[v] < offsets[v + 1] - offsets[v]) {
        const auto [w, e] = adj[offsets[v] + next[v]++];
        if (e == parent_edge[v]) continue;
        if (disc[w] == kNone) {
          edge_stack.push_back(e);
          parent_edge[w] = e;
          disc[w] = low[w] = time++;
          stack.push_back(w);
        } else if (disc[w] < disc[v]) {
          edge_stack.push_back(e);
          low[v] = std::min(low[v], disc[w]);
        }
        continue;
      }
      stack.pop_back();
      if (stack.empty()) break;
      const std::uint64_t u = stack.back();
      low[u] = std::min(low[u], low[v]);
      if (low[v] >= disc[u]) close_block(parent_edge[v]);
    }
  }
  for (std::uint64_t e = 0; e < m; ++e)
    if (edges[e].a == edges[e].b) {
      out.of_edge[e] = out.nodes.size();
      out.nodes.push_back(1);
      out.edges.push_back(1);
      out.least.push_back(edges[e].a);
    }
  return out;
}

// Per block, a weight no cycle of the block goes below: three (four without a triangle) times its
// lightest edge; a self-loop block's own weight. Triangles are found by orienting each edge toward
// the endpoint of larger degree, so the scan costs O(m^1.5).
std::vector<double> block_floors(std::uint64_t k, const std::vector<LocalEdge>& edges, const Blocks& blocks) {
  const std::uint64_t nb = blocks.nodes.size();
  std::vector<double> lightest(nb, kInf);
  for (std::uint64_t e = 0; e < edges.size(); ++e)
    lightest[blocks.of_edge[e]] = std::min(lightest[blocks.of_edge[e]], edges[e].w);
  std::vector<std::uint8_t> triangle(nb, 0);
  std::vector<std::uint64_t> degree(k, 0);
  for (const LocalEdge& e : edges)
    if (e.a != e.b) ++degree[e.a], ++degree[e.b];
  auto before = [&](std::uint64_t x, std::uint64_t y) { return degree[x] < degree[y] || (degree[x] == degree[y] && x < y); };
  std::vector<std::uint64_t> offsets(k + 1, 0);
  for (const LocalEdge& e : edges)
    if (e.a != e.b) ++offsets[(before(e.a, e.b) ? e.a : e.b) + 1];
  for (std::uint64_t x = 0; x < k; ++x) offsets[x + 1] += offsets[x];
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out(offsets[k]);  // (head, edge)
  std::vector<std::uint64_t> fill(offsets.begin(), offsets.end() - 1);
  for (std::uint64_t e = 0; e < edges.size(); ++e) {
    const LocalEdge& d = edges[e];
    if (d.a == d.b) continue;
    const std::uint64_t from = before(d.a, d.b) ? d.a : d.b, to = from == d.a ? d.b : d.a;
    out[fill[from]++] = {to, e};
  }
  std::vector<std::uint64_t> mark(k, kNone);
  for (std::uint64_t u = 0; u < k; ++u) {
    for (std::uint64_t i = offsets[u]; i < offsets[u + 1]; ++i) mark[out[i].first] = u;
    for (std::uint64_t i = offsets[u]; i < offsets[u + 1]; ++i) {
      const std::uint64_t v = out[i].first;
      for (std::uint64_t j = offsets[v]; j < offsets[v + 1]; ++j)
        if (mark[out[j].first] == u) triangle[blocks.of_edge[out[i].second]] = 1;
    }
  }
  std::vector<double> floors(nb, 0.0);
  for (std::uint64_t b = 0; b < nb; ++b)
    floors[b] = blocks.nodes[b] == 1 ? lightest[b] : (triangle[b] ? 3.0 : 4.0) * lightest[b];
  return floors;
}

// Whether every weight is a whole number from 1 up and every sum of them is exact: lifted
// distances are then exact integers, the tolerance never decides, and a node off the block that
// holds a vector's support lies strictly farther from its copy than the block's own nodes.
bool exact_positive_integers(const std::vector<LocalEdge>& edges) {
  double total = 0;
  for (const LocalEdge& e : edges) {
    if (!(e.w >= 1.0) || e.w != std::floor(e.w)) return false;
    total += e.w;
  }
  return total < 4503599627370496.0;  // 2^52
}

// One block of a component as a graph of its own, over block indices that follow the component's
// local order. A closed walk that leaves the block comes back through the same cut node and
// crosses nothing on the way: with weights from 1 up the start and every distance it is chosen by
// are found inside the block, and with any weights the block's distances bound the others.
struct BlockGraph {
  struct Arc {
    std::uint64_t to;    // block index
    std::uint64_t edge;  // component edge index
    std::uint64_t w;  // with whole weights from 1 up; else 0
    double wf;
  };
  std::vector<std::uint64_t> nodes;  // component-local, ascending
  std::vector<std::uint64_t> edges;  // component edge indices, ascending
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ends;  // block indices of each edge's ends
  std::vector<std::uint64_t> offsets;
  std::vector<Arc> arcs;
  std::span<const Arc> row(std::uint64_t x) const { return {arcs.data() + offsets[x], arcs.data() + offsets[x + 1]}; }
};

constexpr std::uint64_t kFar = ~std::uint64_t{0};

// `index` is scratch over local nodes; only the block's own entries are read.
BlockGraph build_block_graph(const std::vector<LocalEdge>& edges, const std::vector<std::uint64_t>& block_edges,
                             std::vector<std::uint64_t>& index) {
  BlockGraph g;
  g.edges = block_edges;
  for (const std::uint64_t e : block_edges) {
    g.nodes.push_back(edges[e].a);
    g.nodes.push_back(edges[e].b);
  }
  std::sort(g.nodes.begin(), g.nodes.end());
  g.nodes.erase(std::unique(g.nodes.begin(), g.nodes.end()), g.nodes.end());
  for (std::uint64_t i = 0; i < g.nodes.size(); ++i) index[g.nodes[i]] = i;
  g.offsets.assign(g.nodes.size() + 1, 0);
  for (const std::uint64_t e : block_edges) {
    ++g.offsets[index[edges[e].a] + 1];
    ++g.offsets[index[edges[e].b] + 1];
  }
  for (std::uint64_t i = 0; i < g.nodes.size(); ++i) g.offsets[i + 1] += g.offsets[i];
  g.arcs.resize(g.offsets.back());
  std::vector<std::uint64_t> fill(g.offsets.begin(), g.offsets.end() - 1);
  for (const std::uint64_t e : block_edges) {
    const std::uint64_t a = index[edges[e].a], b = index[edges[e].b];
    const double wf = edges[e].w;
    const std::uint64_t w = wf >= 1 && wf < 4503599627370496.0 ? static_cast<std::uint64_t>(wf) : 0;
    g.ends.emplace_back(a, b);
    g.arcs[fill[a]++] = BlockGraph::Arc{b, e, w, wf};
    g.arcs[fill[b]++] = BlockGraph::Arc{a, e, w, wf};
  }
  return g;
}

// Scratch of the exact searches over (node, side) states, state 2x + side, reset through `touched`.
struct ExactScratch {
  explicit ExactScratch(std::uint64_t states) : dist(states, kFar), settled(states, 0) {}
  std::vector<std::uint64_t> dist;
  std::vector<std::uint8_t> settled;
  std::vector<std::uint64_t> touched;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heap;  // (distance, state), least on top
  std::uint64_t scanned = 0;
  std::uint64_t peak = 0;
  void reset() {
    for (const std::uint64_t s : touched) {
      dist[s] = kFar;
      settled[s] = 0;
    }
    touched.clear();
    heap.clear();
  }
  void push(std::uint64_t d, std::uint64_t s) {
    if (dist[s] == kFar) touched.push_back(s);
    dist[s] = d;
    heap.emplace_back(d, s);
    std::push_heap(heap.begin(), heap.end(), std::greater<>{});
  }
  std::pair<std::uint64_t, std::uint64_t> pop() {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
    const auto top = heap.back();
    heap.pop_back();
    return top;
  }
};

// The weight of the lightest closed walk from block node x that crosses `base` an odd number of
// times, if it is at most `limit`. Such a walk of weight d has a middle arc (u, v) with u and the
// other side's copy of v both within d / 2 of x (the two sides mirror each other), so the search
// only settles states up to half the weight and meets the walk when the later of the two settles.
std::optional<std::uint64_t> odd_walk(const BlockGraph& g, const std::vector<std::uint8_t>& base, std::uint64_t x,
                                      std::uint64_t limit, ExactScratch& sc) {
  sc.reset();
  sc.push(0, 2 * x);
  std::uint64_t found = kFar;
  while (!sc.heap.empty()) {
    const auto [d, s] = sc.pop();
    if (d != sc.dist[s] || sc.settled[s] != 0) continue;
    if (2 * d > limit || 2 * d >= found) break;
    sc.settled[s] = 1;
    sc.peak = std::max<std::uint64_t>(sc.peak, sc.heap.size());
    const std::uint64_t side = s & 1;
    for (const BlockGraph::Arc& a : g.row(s >> 1)) {
      ++sc.scanned;
      const std::uint64_t t = 2 * a.to + (side ^ base[a.edge]);
      const std::uint64_t nd = d + a.w;
      if (sc.settled[t ^ 1] != 0) found = std::min(found, nd + sc.dist[t ^ 1]);
      if (nd < sc.dist[t] && 2 * nd <= limit) sc.push(nd, t);
    }
  }
  if (found > limit) return std::nullopt;
  return found;
}

// dist(x, nearest end of a crossing edge) in the block, for every block node.
void block_crossing_distances(const BlockGraph& g, const std::vector<std::uint8_t>& base,
                              std::vector<std::uint64_t>& out, ExactScratch& sc) {
  sc.reset();
  out.assign(g.nodes.size(), kFar);
  for (std::uint64_t i = 0; i < g.edges.size(); ++i)
    if (base[g.edges[i]] != 0)
      for (const std::uint64_t x : {g.ends[i].first, g.ends[i].second})
        if (sc.dist[2 * x] != 0) sc.push(0, 2 * x);
  while (!sc.heap.empty()) {
    const auto [d, s] = sc.pop();
    if (d != sc.dist[s]) continue;
    out[s >> 1] = d;
    for (const BlockGraph::Arc& a : g.row(s >> 1)) {
      ++sc.scanned;
      if (d + a.w < sc.dist[2 * a.to]) sc.push(d + a.w, 2 * a.to);
    }
  }
}

// dist(s, x) in the block without component edge `skip`, for every block node.
void block_distances_without(const BlockGraph& g, std::uint64_t s, std::uint64_t skip, std::vector<std::uint64_t>& out,
                             ExactScratch& sc) {
  sc.reset();
  out.assign(g.nodes.size(), kFar);
  sc.push(0, 2 * s);
  while (!sc.heap.empty()) {
    const auto [d, v] = sc.pop();
    if (d != sc.dist[v]) continue;
    out[v >> 1] = d;
    for (const BlockGraph::Arc& a : g.row(v >> 1)) {
      ++sc.scanned;
      if (a.edge != skip && d + a.w < sc.dist[2 * a.to]) sc.push(d + a.w, 2 * a.to);
    }
  }
}

// Scratch of the lower-bound searches over the lifted graph, reset through `touched`.
struct BoundScratch {
  explicit BoundScratch(std::uint64_t lifted) : dist(lifted, kInf), settled(lifted, 0) {}
  std::vector<double> dist;
  std::vector<std::uint8_t> settled;
  std::vector<std::uint64_t> touched;
  std::vector<std::pair<double, std::uint64_t>> heap;  // (distance, lifted node), least on top
  std::uint64_t scanned = 0;
  void push(double d, std::uint64_t y) {
    if (dist[y] == kInf) touched.push_back(y);
    dist[y] = d;
    heap.emplace_back(d, y);
    std::push_heap(heap.begin(), heap.end(), std::greater<>{});
  }
};

// A value v with v * (1 + margin) at least x's lifted distance to its copy and v / (1 + margin) at
// most that distance (infinity when the distance is beyond `limit`), by the same half-weight search
// as in whole weights, in floating point: every sum along a path of at most 2k terms is within
// `margin` of its exact value, so the bound holds for whatever order the start search adds in.
double lifted_odd_walk(const LiftedRows& rows, std::uint64_t k, std::uint64_t x, double limit, double margin,
                       BoundScratch& sc) {
  for (const std::uint64_t y : sc.touched) {
    sc.dist[y] = kInf;
    sc.settled[y] = 0;
  }
  sc.touched.clear();
  sc.heap.clear();
  const double reach = limit * (1 + margin);
  sc.push(0.0, x);
  double found = kInf;
  while (!sc.heap.empty()) {
    std::pop_heap(sc.heap.begin(), sc.heap.end(), std::greater<>{});
    const auto [d, v] = sc.heap.back();
    sc.heap.pop_back();
    if (d != sc.dist[v] || sc.settled[v] != 0) continue;
    if (2 * d > reach || 2 * d > found * (1 + margin)) break;
    sc.settled[v] = 1;
    for (const LiftedEntry& en : rows.row(v)) {
      ++sc.scanned;
      const double nd = d + en.w;
      const std::uint64_t mirror = en.to < k ? en.to + k : en.to - k;
      if (sc.settled[mirror] != 0) found = std::min(found, nd + sc.dist[mirror]);
      if (nd < sc.dist[en.to] && !(2 * nd > reach)) sc.push(nd, en.to);
    }
  }
  return found > reach ? kInf : found;
}

// The same bound for block node x over the block's (node, side) states, state 2x + side: with
// weights not negative a walk that leaves the block only adds to its weight.
double block_odd_walk(const BlockGraph& g, const std::vector<std::uint8_t>& base, std::uint64_t x, double limit,
                      double margin, BoundScratch& sc) {
  for (const std::uint64_t y : sc.touched) {
    sc.dist[y] = kInf;
    sc.settled[y] = 0;
  }
  sc.touched.clear();
  sc.heap.clear();
  const double reach = limit * (1 + margin);
  sc.push(0.0, 2 * x);
  double found = kInf;
  while (!sc.heap.empty()) {
    std::pop_heap(sc.heap.begin(), sc.heap.end(), std::greater<>{});
    const auto [d, s] = sc.heap.back();
    sc.heap.pop_back();
    if (d != sc.dist[s] || sc.settled[s] != 0) continue;
    if (2 * d > reach || 2 * d > found * (1 + margin)) break;
    sc.settled[s] = 1;
    const std::uint64_t side = s & 1;
    for (const BlockGraph::Arc& a : g.row(s >> 1)) {
      ++sc.scanned;
      const std::uint64_t t = 2 * a.to + (side ^ base[a.edge]);
      const double nd = d + a.wf;
      if (sc.settled[t ^ 1] != 0) found = std::min(found, nd + sc.dist[t ^ 1]);
      if (nd < sc.dist[t] && !(2 * nd > reach)) sc.push(nd, t);
    }
  }
  return found > reach ? kInf : found;
}

// For every local node, the block node it reaches the block through (its own index for a block
// node) and its distance to it: from outside, every way into the block passes that one node.
void attachments(const LiftedRows& plain, const BlockGraph& g, std::vector<std::uint8_t>& inside,
                 std::vector<std::uint64_t>& attach, std::vector<double>& dist, DistanceHeap& heap) {
  const std::uint64_t k = plain.offsets.size() - 1;
  attach.assign(k, kNone);
  dist.assign(k, kInf);
  inside.assign(k, 0);
  heap.clear();
  std::uint64_t counter = 0;
  for (std::uint64_t i = 0; i < g.nodes.size(); ++i) {
    inside[g.nodes[i]] = 1;
    attach[g.nodes[i]] = i;
    dist[g.nodes[i]] = 0.0;
    heap.push(DistanceHeapEntry{0.0, counter++, g.nodes[i]});
  }
  while (auto top = heap.pop()) {
    const auto [d, c, v] = *top;
    if (d > dist[v]) continue;
    for (const LiftedEntry& en : plain.row(v)) {
      const double nd = d + en.w;
      if (inside[en.to] == 0 && nd < dist[en.to]) {
        dist[en.to] = nd;
        attach[en.to] = attach[v];
        heap.push(DistanceHeapEntry{nd, counter++, en.to});
      }
    }
  }
}

// Whether every weight is a whole number and every sum of them exact.
bool whole_weights(const std::vector<LocalEdge>& edges) {
  double total = 0;
  for (const LocalEdge& e : edges) {
    if (e.w != std::floor(e.w)) return false;
    total += e.w;
  }
  return total < 4503599627370496.0;  // 2^52
}

}  // namespace

std::uint64_t union_find_root(std::vector<std::uint64_t>& parent, std::uint64_t i) {
  std::uint64_t r = i;
  while (parent[r] != r) r = parent[r];
  while (parent[i] != r) {
    const std::uint64_t up = parent[i];
    parent[i] = r;
    i = up;
  }
  return r;
}

KernelOutput<CycleList> minimum_cycle_basis_core(std::uint64_t n, const std::vector<WeightedDenseEdge>& edges,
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
      if (cedges[e].a == cedges[e].b) continue;
      const std::uint64_t ra = union_find_root(parent, cedges[e].a), rb = union_find_root(parent, cedges[e].b);
      if (ra == rb) continue;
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
      if (tree[e] != 0 || taken[e] != 0) continue;
      taken[e] = 1;
      chords.push_back(e);
    }
    for (std::uint64_t e = 0; e < m; ++e)
      if (tree[e] == 0 && taken[e] == 0) chords.push_back(e);
    if (chords.empty()) continue;
    std::vector<std::vector<std::uint8_t>> vectors;
    vectors.reserve(chords.size());
    for (const std::uint64_t e : chords) {
      std::vector<std::uint8_t> v(m, 0);
      v[e] = 1;
      vectors.push_back(std::move(v));
    }
    PairEdges pair_edges;
    pair_edges.reserve(m);
    for (std::uint64_t e = 0; e < m; ++e) pair_edges.emplace(cedges[e].a * k + cedges[e].b, e);
    Searches st(2 * k);
    LiftedRows rows;
    std::vector<std::uint64_t> fill;
    std::vector<std::uint8_t> parity(m, 0);
    // The component graph itself (the lifted graph's first layer without crossings), for the bounds.
    LiftedRows plain;
    {
      std::vector<LocalEdge> loops_out;
      for (const LocalEdge& e : cedges)
        if (e.a != e.b) loops_out.push_back(e);
      build_lifted(k, loops_out, std::vector<std::uint8_t>(loops_out.size(), 0), plain, fill);
    }
    std::vector<double> bound;
    // Each vector's support stays inside one block (a cycle lies in one block, and a vector is only
    // changed by one that meets the same cycle). With exact weights the start is then a node of that
    // block, and on a block that is a single cycle every one of its nodes is as far from its copy as
    // the cycle is long, so the start is its least node, found without a search.
    const bool exact = exact_positive_integers(cedges);
    // A start search can stop once the best distance is as low as any cycle of the block can be.
    Blocks blocks;
    std::vector<double> floors;
    std::vector<std::uint64_t> from_a, from_b;
    // Per block, its edges, and its own graph once a vector lands in it.
    std::vector<std::vector<std::uint64_t>> block_edges;
    std::vector<std::optional<BlockGraph>> block_graphs;
    std::vector<std::uint64_t> block_index, near;
    std::optional<ExactScratch> exact_scratch;
    std::optional<BoundScratch> bound_scratch;
    // Relative error of a float sum of at most 2k weights, well inside, for the lifted bounds; none
    // when every weight is whole and every sum exact.
    const double margin = whole_weights(cedges) ? 0.0
                          : std::max(1e-9, 16.0 * static_cast<double>(k + 1) * std::numeric_limits<double>::epsilon());
    if (!exact) bound_scratch.emplace(2 * k);
    blocks = blocks_of(k, cedges);
    block_edges.resize(blocks.nodes.size());
    for (std::uint64_t e = 0; e < m; ++e) block_edges[blocks.of_edge[e]].push_back(e);
    block_graphs.resize(blocks.nodes.size());
    block_index.assign(k, 0);
    if (exact) {
      floors = block_floors(k, cedges, blocks);
      exact_scratch.emplace(2 * k);
    }
    std::vector<std::uint8_t> inside;
    std::vector<std::uint64_t> attach;
    std::vector<double> to_block, block_low;
    std::vector<std::uint8_t> low_known;
    while (!vectors.empty()) {
      const std::vector<std::uint8_t> base = std::move(vectors.back());
      vectors.pop_back();
      std::uint64_t block = kNone;
      std::uint64_t support = 0;
      for (std::uint64_t e = 0; e < m; ++e)
        if (base[e] != 0) {
          ++support;
          if (block == kNone) block = blocks.of_edge[e];
          else if (block != blocks.of_edge[e]) block = kNone - 1;  // spread: search as usual
        }
      if (block >= kNone - 1) block = kNone;
      build_lifted(k, cedges, base, rows, fill);
      double best = kInf;
      std::optional<std::uint64_t> start;
      if (exact && block != kNone && blocks.nodes[block] == blocks.edges[block]) {
        if (support % 2 == 0) continue;  // no closed walk meets this support an odd number of times
        start = blocks.least[block];
      } else if (exact && block != kNone && support == 1) {
        // One crossing edge (a, b): a lightest odd closed walk from x crosses it once, so x's
        // distance to its copy is dist(x, a) + w + dist(b, x) without that edge, for all x at once.
        if (!block_graphs[block]) block_graphs[block] = build_block_graph(cedges, block_edges[block], block_index);
        const BlockGraph& bg = *block_graphs[block];
        std::uint64_t i = 0;
        while (base[bg.edges[i]] == 0) ++i;
        block_distances_without(bg, bg.ends[i].first, bg.edges[i], from_a, *exact_scratch);
        block_distances_without(bg, bg.ends[i].second, bg.edges[i], from_b, *exact_scratch);
        std::uint64_t least = kFar;
        for (std::uint64_t x = 0; x < bg.nodes.size(); ++x) {
          if (from_a[x] == kFar || from_b[x] == kFar) continue;
          const std::uint64_t d = from_a[x] + static_cast<std::uint64_t>(cedges[bg.edges[i]].w) + from_b[x];
          if (d < least) {
            least = d;
            start = bg.nodes[x];
          }
        }
      } else if (exact && block != kNone) {
        // The least block node whose lightest odd closed walk is the lightest of all. The first
        // crossing end's walk bounds that weight; a node is searched only when its bounds (the
        // block's floor, twice its distance to a crossing end plus the lightest crossing edge)
        // leave it a chance, and only up to the weight it would have to reach: the running best,
        // or one below it for a node after the current start.
        if (!block_graphs[block]) block_graphs[block] = build_block_graph(cedges, block_edges[block], block_index);
        const BlockGraph& bg = *block_graphs[block];
        ExactScratch& sc = *exact_scratch;
        std::uint64_t lightest = kFar, probe = kNone;
        for (std::uint64_t i = 0; i < bg.edges.size(); ++i)
          if (base[bg.edges[i]] != 0) {
            lightest = std::min(lightest, static_cast<std::uint64_t>(cedges[bg.edges[i]].w));
            if (probe == kNone) probe = bg.ends[i].first;
          }
        const std::optional<std::uint64_t> first = odd_walk(bg, base, probe, kFar, sc);
        std::uint64_t least = first ? *first : kFar, at = first ? probe : bg.nodes.size();
        block_crossing_distances(bg, base, near, sc);
        const auto floor = static_cast<std::uint64_t>(floors[block]);
        for (std::uint64_t i = 0; i < bg.nodes.size(); ++i) {
          if (i == at) continue;
          if (i > at && least <= floor) break;
          const std::uint64_t limit = i < at ? least : least - 1;
          if (near[i] == kFar || std::max(2 * near[i] + lightest, floor) > limit) continue;
          if (const std::optional<std::uint64_t> d = odd_walk(bg, base, i, limit, sc)) {
            least = *d;
            at = i;
          }
        }
        if (at < bg.nodes.size()) start = bg.nodes[at];
      } else {
        crossing_distances(k, cedges, base, plain, bound, st.heap);
        // With the support in one block, a node outside it is twice its way to the block's node it
        // hangs from plus that node's own distance from its copy: one bound search per block node.
        const BlockGraph* bg = nullptr;
        if (block != kNone) {
          if (!block_graphs[block]) block_graphs[block] = build_block_graph(cedges, block_edges[block], block_index);
          bg = &*block_graphs[block];
          attachments(plain, *bg, inside, attach, to_block, st.heap);
          low_known.assign(bg->nodes.size(), 0);
          block_low.assign(bg->nodes.size(), kInf);
        }
        double lightest = kInf;
        for (std::uint64_t e = 0; e < m; ++e)
          if (base[e] != 0) lightest = std::min(lightest, cedges[e].w);
        for (std::uint64_t x = 0; x < k; ++x) {
          // Twice a node's distance to a crossing end plus the lightest crossing edge bounds its
          // distance to its copy: a node whose bound already reaches the best cannot become the
          // start; the margin covers the rounding of sums taken in another order.
          if (bound[x] == kInf || (2 * bound[x] + lightest) * (1 - std::max(margin, 1e-9)) >= best) continue;
          // Nor can one whose distance, by a search to half the best, is not below it by more
          // than the tolerance: only the remaining few take the start search.
          if (best != kInf) {
            double low = kInf;
            if (bg == nullptr) {
              low = lifted_odd_walk(rows, k, x, best, margin, *bound_scratch);
            } else if (attach[x] != kNone) {
              // A bound found against a larger best stays one: the best only falls.
              const std::uint64_t c = attach[x];
              if (low_known[c] == 0) {
                block_low[c] = block_odd_walk(*bg, base, c, best, margin, *bound_scratch);
                low_known[c] = 1;
              }
              low = 2 * to_block[x] + block_low[c];
            }
            if (low == kInf || low / (1 + margin) + kTol >= best) continue;
          }
          const std::optional<double> d = single_target(rows, x, x + k, best, st);
          if (d && *d + kTol < best) {
            best = *d;
            start = x;
          }
        }
      }
      if (!start) continue;
      const auto path = two_sided(rows, *start, *start + k, st);
      if (!path) continue;
      auto cycle = lifted_path_to_cycle(k, pair_edges, *path, parity);
      if (!cycle) continue;
      for (auto& v : vectors) {
        std::uint8_t p = 0;
        for (const std::uint64_t e : cycle->edges) p ^= v[e];
        if (p != 0)
          for (std::uint64_t e = 0; e < m; ++e) v[e] ^= base[e];
      }
      for (auto& x : cycle->nodes) x = comp[x];
      out.value.push_back(std::move(cycle->nodes));
    }
    scanned += st.scanned;
    peak = std::max(peak, st.peak);
    if (bound_scratch) scanned += bound_scratch->scanned;
    if (exact_scratch) {
      scanned += exact_scratch->scanned;
      peak = std::max(peak, exact_scratch->peak);
    }
  }
  out.edges_scanned = scanned;
  out.queue_peak = peak;
  return out;
}

std::vector<std::vector<ChordEdge>> minimum_cycle_basis_chord_groups(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<ValidEdge> valid;
  {
    const auto edges = g.dense_edges_with_attrs();
    valid.reserve(edges.size());
    for (std::uint64_t p = 0; p < edges.size(); ++p) {
      if (edges[p].u >= n || edges[p].v >= n) qvx::internal_failure("index out of bounds");
      valid.push_back(ValidEdge{p, std::min(edges[p].u, edges[p].v), std::max(edges[p].u, edges[p].v), 1.0});
    }
  }
  const Grouped grouped = group(n, valid);
  std::vector<std::uint64_t> parent(n);
  for (std::uint64_t x = 0; x < n; ++x) parent[x] = x;
  std::vector<std::vector<ChordEdge>> out(grouped.comps.size());
  for (const ValidEdge& e : valid) {
    if (e.a != e.b) {
      const std::uint64_t ra = union_find_root(parent, e.a), rb = union_find_root(parent, e.b);
      if (ra != rb) {
        parent[std::max(ra, rb)] = std::min(ra, rb);
        continue;
      }
    }
    out[grouped.comp_of[e.a]].push_back(ChordEdge{e.pos, e.a, e.b});
  }
  return out;
}

MinimumCycleBasisRun minimum_cycle_basis_kernel(const qvx_classes::Graph& g, std::optional<std::string_view> weight,
                                                const std::optional<std::vector<std::uint64_t>>& chord_order) {
  const auto edges = g.dense_edges_with_attrs();
  std::vector<WeightedDenseEdge> weighted;
  weighted.reserve(edges.size());
  for (std::uint64_t p = 0; p < edges.size(); ++p) {
    const auto r = qvx::runtime::read_weight(edges[p].attrs, weight);
    if (r.status == qvx::runtime::WeightStatus::Unusable) return {std::nullopt, RefusedWeight{p, false}};
    if (r.value < 0) return {std::nullopt, RefusedWeight{p, true}};
    weighted.push_back(WeightedDenseEdge{edges[p].u, edges[p].v, r.value});
  }
  KernelOutput<CycleList> core = minimum_cycle_basis_core(g.node_table().live_count(), weighted, chord_order);
  core.algorithm = "minimum_cycle_basis";
  return {std::move(core), std::nullopt};
}

}  // namespace qvx::algo
