// The building blocks of the edge betweenness kernels: edge ids, the edge search structure, the
// breadth-first and Dijkstra edge sources, and the sorted result.

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "algorithms/centrality/edge_betweenness.hpp"
#include "algorithms/shortest_paths/forward_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

void check_rows(std::span<const std::uint32_t> offsets, std::size_t entries, std::uint64_t u) {
  if (offsets[u] > offsets[u + 1] || offsets[u + 1] > entries) qvx::internal_failure("row offsets out of order");
}

}  // namespace

// Gives each entry of the rows its edge id and each id its pair of ends. Ids count up in walk
// order, so ends[id] is the pair pushed when the id was handed out. A directed edge has one entry;
// an undirected one shares its id between both listings.
EdgeIndex edge_index(std::span<const std::uint32_t> offsets, std::span<const std::uint32_t> targets,
                     std::span<const std::string_view> names, bool directed) {
  const std::uint64_t n = names.size();
  if (offsets.size() != n + 1) qvx::internal_failure("index out of bounds");
  EdgeIndex out;
  out.entry_edge.resize(targets.size());
  if (directed) {
    // Each successor is listed once per row, so every entry is an edge of its own.
    out.ends.reserve(targets.size());
    for (std::uint64_t u = 0; u < n; ++u) {
      check_rows(offsets, targets.size(), u);
      for (std::uint32_t k = offsets[u]; k < offsets[u + 1]; ++k) {
        if (targets[k] >= n) qvx::internal_failure("index out of bounds");
        out.entry_edge[k] = static_cast<std::uint32_t>(out.ends.size());
        out.ends.emplace_back(static_cast<std::uint32_t>(u), targets[k]);
      }
    }
    return out;
  }
  // An undirected edge is met from both ends; the end walked first (the smaller index) names it.
  std::unordered_map<std::uint64_t, std::uint32_t> ids;
  ids.reserve(targets.size() / 2 + 1);
  out.ends.reserve(targets.size() / 2 + 1);
  for (std::uint64_t u = 0; u < n; ++u) {
    check_rows(offsets, targets.size(), u);
    for (std::uint32_t k = offsets[u]; k < offsets[u + 1]; ++k) {
      const std::uint32_t v = targets[k];
      if (v >= n) qvx::internal_failure("index out of bounds");
      const std::uint64_t lo = std::min<std::uint64_t>(u, v), hi = std::max<std::uint64_t>(u, v);
      // Both listings of an edge pack to one key: u = 5, v = 2 and u = 2, v = 5 each give (2 <<
      // 32) | 5. The offered id is the current length of ends, which stays right because a fresh
      // key is followed by exactly one push.
      const auto [it, fresh] = ids.try_emplace((lo << 32) | hi, static_cast<std::uint32_t>(out.ends.size()));
      if (fresh) {
        const auto a = static_cast<std::uint32_t>(u);
        // The pair is stored with the smaller name first, whichever end was walked; a self-loop
        // compares equal and stays (a, v).
        out.ends.push_back(names[v].compare(names[u]) < 0 ? std::pair(v, a) : std::pair(a, v));
      }
      out.entry_edge[k] = it->second;
    }
  }
  return out;
}

// The counting sort of transpose_csr with an edge id carried along: in_edges[i] is the id of the
// entry behind in_sources[i]. The edge accumulation can then walk backwards from a node and know
// which edge to credit.
BrandesEdgeCsr build_brandes_edge_csr(std::vector<std::uint32_t> offsets, std::vector<std::uint32_t> targets,
                                      std::span<const std::uint32_t> entry_edge, std::uint64_t n) {
  if (offsets.size() != n + 1 || entry_edge.size() != targets.size()) qvx::internal_failure("index out of bounds");
  BrandesEdgeCsr c;
  std::vector<std::uint32_t>& in_offsets = c.rows.in_offsets;
  in_offsets.assign(n + 1, 0);
  for (const std::uint32_t t : targets) {
    if (t >= n) qvx::internal_failure("index out of bounds");
    ++in_offsets[t + 1];
  }
  for (std::uint64_t i = 1; i <= n; ++i) in_offsets[i] += in_offsets[i - 1];
  c.rows.in_sources.resize(targets.size());
  c.in_edges.resize(targets.size());
  std::vector<std::uint32_t> cursor(in_offsets.begin(), in_offsets.end() - 1);
  for (std::uint64_t u = 0; u < n; ++u) {
    check_rows(offsets, targets.size(), u);
    for (std::uint32_t k = offsets[u]; k < offsets[u + 1]; ++k) {
      const std::uint32_t at = cursor[targets[k]]++;
      c.rows.in_sources[at] = static_cast<std::uint32_t>(u);
      c.in_edges[at] = entry_edge[k];
    }
  }
  c.rows.offsets = std::move(offsets);
  c.rows.columns = std::move(targets);
  return c;
}

// Runs one source and credits edges rather than nodes. On the path 0 - 1 - 2 from source 0, node 2
// has coeff 1 and gives 1 to edge (1, 2) and to node 1; node 1 then has coeff 2 and gives 2 to
// edge (0, 1), which lies on the way to both nodes.
SweepTotals brandes_bfs_edge_accumulate(BrandesScratch& sc, const BrandesEdgeCsr& c, std::uint64_t source,
                                        std::span<double> sink) {
  sc.reset();
  const SweepTotals t = sc.search(c.rows, source);
  const std::uint32_t* in_offsets = c.rows.in_offsets.data();
  const std::uint32_t* in_sources = c.rows.in_sources.data();
  const std::uint32_t* in_edges = c.in_edges.data();
  if (c.rows.in_offsets.size() != c.node_count() + 1 || c.in_edges.size() != c.rows.in_sources.size())
    qvx::internal_failure("index out of bounds");
  const std::size_t entries = c.in_edges.size();
  const std::size_t m = sink.size();
  double* out = sink.data();
  const std::span<const std::uint32_t> order = sc.expanded();
  // Backwards through the expansion order, so that deeper nodes have added their amounts to
  // delta(w) before it is read.
  for (std::size_t i = order.size(); i-- > 0;) {
    const std::uint32_t w = order[i];
    const std::int64_t level = sc.level(w);
    const double sw = sc.sigma(w);
    // Level 0 is the source, which has no predecessor to pass anything to.
    if (level <= 0 || !(sw > 0.0)) continue;
    const double coeff = (sc.delta(w) + 1.0) / sw;
    const std::uint32_t b = in_offsets[w], e = in_offsets[w + 1];
    if (b > e || e > entries) qvx::internal_failure("row offsets out of order");
    for (std::uint32_t k = b; k < e; ++k) {
      const std::uint32_t v = in_sources[k];
      // Keeps the predecessors one level up; an unreached node has level -1, and -1 + 1 = 0
      // matches no level handled here.
      if (sc.level(v) + 1 != level) continue;
      const std::uint32_t edge = in_edges[k];
      if (edge >= m) qvx::internal_failure("index out of bounds");
      const double amount = sc.sigma(v) * coeff;
      out[edge] = out[edge] + amount;
      sc.delta(v) = amount + sc.delta(v);
    }
  }
  return t;
}

EdgeSourceContribution brandes_bfs_edge_source(BrandesScratch& sc, const BrandesEdgeCsr& c, std::uint64_t m,
                                               std::uint64_t source) {
  EdgeSourceContribution out;
  out.partial.assign(m, 0.0);
  out.totals = brandes_bfs_edge_accumulate(sc, c, source, out.partial);
  return out;
}

// ---- Dijkstra phase ----

BrandesEdgeDijkstraScratch::BrandesEdgeDijkstraScratch(std::uint64_t n)
    : dist(n, kInf), sigma(n, 0.0), delta(n, 0.0), settled(n, 0), preds(n) {
  order.reserve(n);
  touched_.reserve(n);
}

void BrandesEdgeDijkstraScratch::search(const WeightedEdgeRows& rows, std::uint64_t source) {
  const WeightedCsr& c = rows.csr;
  const std::uint64_t n = c.node_count();
  if (source >= n || size() != n || rows.entry_edge.size() != c.targets.size())
    qvx::internal_failure("index out of bounds");
  // Undoes just the nodes the previous source gave a distance; the others still hold their initial
  // values. This has to run before touched_ is emptied.
  for (const std::uint32_t v : touched_) {
    dist[v] = kInf;
    sigma[v] = 0.0;
    delta[v] = 0.0;
    settled[v] = 0;
    preds[v].clear();
  }
  touched_.clear();
  order.clear();
  heap_.clear();
  const std::size_t entries = c.targets.size();
  const auto s = static_cast<std::uint32_t>(source);
  touched_.push_back(s);
  sigma[s] = 1.0;
  dist[s] = 0.0;
  std::uint64_t counter = 0;
  // The source's entry names itself as predecessor, so its count goes from 1 to 2 when it is
  // popped. The other counts carry that same factor, which cancels in the accumulation, where they
  // appear as ratios.
  heap_.push({0.0, counter++, s, s});
  while (!heap_.empty()) {
    const BrandesHeapEntry top = heap_.pop();
    const std::uint32_t v = top.node;
    // An improved node leaves its older, longer entries in the heap; they surface after it is
    // settled and are dropped here.
    if (settled[v] != 0) continue;
    // The paths through the first predecessor are added at the pop, not when the offer is made.
    // Ties met before the pop have already added theirs: with a first offer from a node counting 2
    // and a tie from one counting 4, sigma[v] is 4 before this line and 6 after it.
    sigma[v] = sigma[top.predecessor] + sigma[v];
    order.push_back(v);
    settled[v] = 1;
    const double d = top.distance;
    const double paths = sigma[v];
    const std::uint64_t b = c.offsets[v], e = c.offsets[v + 1];
    if (b > e || e > entries) qvx::internal_failure("row offsets out of order");
    for (std::uint64_t k = b; k < e; ++k) {
      const std::uint32_t w = c.targets[k];
      if (w >= n) qvx::internal_failure("index out of bounds");
      // Back into the source or around a loop: no shortest path runs there, whatever its length.
      if (w == s || w == v) continue;
      const double alt = c.weights[k] + d;
      // Also keeps an infinite sum from matching the infinite distance of an unreached node in the
      // tie branch below.
      if (!(alt < kInf)) continue;
      if (settled[w] == 0 && dist[w] > alt) {
        // Infinite means this is the first offer, so a node enters touched_ once.
        if (dist[w] == kInf) touched_.push_back(w);
        dist[w] = alt;
        heap_.push({alt, counter++, v, w});
        // Paths counted for the longer distance no longer hold; the count restarts, and the new
        // predecessor's share comes with the pop.
        sigma[w] = 0.0;
        preds[w].assign(1, Pred{v, rows.entry_edge[k]});
      } else if (dist[w] == alt) {
        // A tie is exact equality of doubles: lengths summed as 0.1 + 0.2 and given as 0.3 differ,
        // and the shorter one wins.
        sigma[w] = sigma[w] + paths;
        preds[w].push_back(Pred{v, rows.entry_edge[k]});
      }
    }
  }
}

std::vector<double> brandes_dijkstra_edge_source(BrandesEdgeDijkstraScratch& sc, const WeightedEdgeRows& rows,
                                                 std::uint64_t m, std::uint64_t source) {
  sc.search(rows, source);
  std::vector<double> partial(m, 0.0);
  for (std::size_t i = sc.order.size(); i-- > 0;) {
    const std::uint32_t w = sc.order[i];
    if (sc.preds[w].empty()) continue;
    const double coeff = (sc.delta[w] + 1.0) / sc.sigma[w];
    for (const BrandesEdgeDijkstraScratch::Pred& p : sc.preds[w]) {
      if (p.edge >= m) qvx::internal_failure("index out of bounds");
      const double amount = sc.sigma[p.node] * coeff;
      partial[p.edge] = partial[p.edge] + amount;
      sc.delta[p.node] = amount + sc.delta[p.node];
    }
  }
  return partial;
}

// Copies ends and values into records and orders them by the name of the first end, then the
// second. Bounds are checked while copying because the comparison reads names without a check.
std::vector<EdgeScore> sorted_edge_scores(std::span<const std::pair<std::uint32_t, std::uint32_t>> ends,
                                          std::span<const double> values, std::span<const std::string_view> names) {
  if (values.size() != ends.size()) qvx::internal_failure("one score per edge");
  std::vector<EdgeScore> out;
  out.reserve(ends.size());
  for (std::size_t e = 0; e < ends.size(); ++e) {
    if (ends[e].first >= names.size() || ends[e].second >= names.size()) qvx::internal_failure("index out of bounds");
    out.push_back(EdgeScore{ends[e].first, ends[e].second, values[e]});
  }
  // string_view compares through char_traits<char>, which orders as unsigned char, a prefix first.
  std::sort(out.begin(), out.end(), [&](const EdgeScore& x, const EdgeScore& y) {
    const int first = names[x.u].compare(names[y.u]);
    if (first != 0) return first < 0;
    return names[x.v].compare(names[y.v]) < 0;
  });
  return out;
}

}  // namespace qvx::algo

// ---- the rows of a store ----

namespace qvx::algo {

namespace {

template <class Store>
EdgeSearch edge_search_of(const Store& g, bool directed) {
  std::vector<std::uint32_t> offsets, targets;
  detail::walk_forward_rows(g, offsets, targets);
  const std::vector<std::string_view> names = g.node_table().live_names();
  // Needs the rows intact, so it comes before they are moved into the search structure.
  EdgeIndex index = edge_index(offsets, targets, names, directed);
  EdgeSearch out;
  const std::uint64_t n = names.size();
  out.csr = build_brandes_edge_csr(std::move(offsets), std::move(targets), index.entry_edge, n);
  out.ends = std::move(index.ends);
  return out;
}

// The picture's rows are the forward rows without their blocked entries, in the same order, and a
// row lists a neighbour once: each picture entry takes the id of the next forward entry to it.
template <class Store>
WeightedEdgeSearch weighted_edge_search_of(const Store& g, WeightedCsrResult picture, bool directed) {
  WeightedEdgeSearch out;
  // With an unusable weight the result carries that edge and nothing else; the rows are not
  // walked.
  if (picture.unusable) {
    out.unusable = picture.unusable;
    return out;
  }
  std::vector<std::uint32_t> offsets, targets;
  detail::walk_forward_rows(g, offsets, targets);
  const std::vector<std::string_view> names = g.node_table().live_names();
  EdgeIndex index = edge_index(offsets, targets, names, directed);
  const WeightedCsr& c = picture.csr;
  const std::uint64_t n = names.size();
  if (c.node_count() != n) qvx::internal_failure("the weighted picture has every node");
  out.rows.entry_edge.resize(c.targets.size());
  for (std::uint64_t u = 0; u < n; ++u) {
    // Both rows are walked once, side by side. With forward targets {4, 7, 9} and 7 blocked, the
    // picture has {4, 9}: k takes 4, steps over 7 and takes 9.
    std::uint32_t k = offsets[u];
    for (std::uint64_t p = c.offsets[u]; p < c.offsets[u + 1]; ++p) {
      while (k < offsets[u + 1] && targets[k] != c.targets[p]) ++k;
      if (k == offsets[u + 1]) qvx::internal_failure("a weighted entry is a row entry");
      out.rows.entry_edge[p] = index.entry_edge[k++];
    }
  }
  // c refers to picture.csr, so the move waits until the loop is done.
  out.rows.csr = std::move(picture.csr);
  out.ends = std::move(index.ends);
  return out;
}

}  // namespace

EdgeSearch edge_search(const qvx_classes::Graph& g) { return edge_search_of(g, false); }
EdgeSearch edge_search(const qvx_classes::DiGraph& g) { return edge_search_of(g, true); }

WeightedEdgeSearch weighted_edge_search(const qvx_classes::Graph& g, std::string_view weight) {
  return weighted_edge_search_of(g, weighted_csr(g, weight), false);
}
WeightedEdgeSearch weighted_edge_search(const qvx_classes::DiGraph& g, std::string_view weight) {
  return weighted_edge_search_of(g, weighted_csr_directed(g, weight), true);
}

}  // namespace qvx::algo
