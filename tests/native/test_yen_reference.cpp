// Yen's shortest simple paths against a plain rendering of its rules on a table of random graphs:
// spur searches that settle by (distance, key bytes) and lower a distance only strictly, every
// accepted path's next edge removed at a shared root, candidates by (total weight, canonical path
// order), at most kShortestSimplePathsLimit paths. Small integer weights make many ties; node names
// "0".."n-1" make key order differ from index order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "algorithms/paths/all_paths.hpp"
#include "simple_store_builders.hpp"

namespace {

using qvx::algo::IndexPath;
using Arc = std::pair<std::uint64_t, std::uint64_t>;

// Gives an undirected edge one key whichever end it is seen from: (5, 2) and (2, 5) both become
// (2, 5). A directed arc keeps its order.
Arc key_of(std::uint64_t u, std::uint64_t v, bool directed) { return directed || u < v ? Arc{u, v} : Arc{v, u}; }
// Serves both as the distance of a node not reached yet and as the weight of a blocked edge.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A plain copy of the graph that the reference works on without the kernels' own structures. The
// names are views of the store's node names, so the store must outlive it.
struct Picture {
  std::vector<std::vector<std::uint64_t>> out;  // neighbours by dense index
  std::vector<std::string_view> names;
  std::vector<std::uint64_t> rank;  // by key bytes
};

// Expects the edges to name nodes present in the store, because the index lookups are dereferenced
// unchecked, and live indices to run from 0 to n - 1, which holds as nothing is removed here.
template <class Store>
Picture picture(const Store& g, bool directed, const std::vector<std::pair<int, int>>& edges) {
  Picture p;
  const std::uint64_t n = g.node_count();
  p.names = g.node_table().live_names();
  p.out.resize(n);
  for (const auto& [a, b] : edges) {
    const auto u = *g.node_table().index_of(std::to_string(a));
    const auto v = *g.node_table().index_of(std::to_string(b));
    p.out[u].push_back(v);
    if (!directed) p.out[v].push_back(u);
  }
  std::vector<std::uint64_t> by_key(n);
  for (std::uint64_t i = 0; i < n; ++i) by_key[i] = i;
  // Sorting by bytes puts "10" before "2". With 14 nodes the order starts 0, 1, 10, 11, 12, 13, 2,
  // so node "2" gets rank 6.
  std::sort(by_key.begin(), by_key.end(), [&](auto a, auto b) { return p.names[a] < p.names[b]; });
  p.rank.resize(n);
  for (std::uint64_t r = 0; r < n; ++r) p.rank[by_key[r]] = r;
  return p;
}

// Dijkstra's search from start to goal that avoids the nodes in gone and the steps in cut, and
// gives nothing when the goal cannot be reached. It needs weights that are not negative, because a
// path is returned as soon as the goal is settled.
std::optional<IndexPath> spur_search(const Picture& p, const qvx::algo::EdgeWeightFn& w, std::uint64_t start,
                                     std::uint64_t goal, const std::set<std::uint64_t>& gone,
                                     const std::set<std::pair<std::uint64_t, std::uint64_t>>& cut, bool directed) {
  const std::uint64_t n = p.out.size();
  std::vector<double> dist(n, kInf);
  // The value n, which is no node index, marks a node without a predecessor. The start keeps it,
  // and that ends the walk back from the goal.
  std::vector<std::uint64_t> pred(n, n);
  // An ordered set serves as the queue: the smallest distance comes first, and equal distances go
  // by rank. Ranks are unique, so the index in third place never decides the order.
  std::set<std::tuple<double, std::uint64_t, std::uint64_t>> open;
  dist[start] = 0.0;
  open.insert({0.0, p.rank[start], start});
  while (!open.empty()) {
    const auto [d, r, u] = *open.begin();
    open.erase(open.begin());
    if (u == goal) {
      IndexPath path;
      for (std::uint64_t x = goal; x != n; x = pred[x]) path.push_back(x);
      std::reverse(path.begin(), path.end());
      return path;
    }
    for (const std::uint64_t v : p.out[u]) {
      // The cut set stores steps in the direction they were taken. An undirected edge must be
      // closed both ways, so the reversed pair is looked up as well.
      if (gone.count(v) || cut.count({u, v}) || (!directed && cut.count({v, u}))) continue;
      const double wt = w ? w(u, v) : 1.0;
      if (wt == kInf) continue;
      const double nd = d + wt;
      // The comparison is strict, so on a tie the predecessor found first stays; with many equal
      // integer weights this decides which path comes out.
      if (nd < dist[v]) {
        // The old entry is keyed by the old distance, so it has to be erased before dist[v]
        // changes, or it would stay in the queue.
        if (dist[v] != kInf) open.erase({dist[v], p.rank[v], v});
        dist[v] = nd;
        pred[v] = u;
        open.insert({nd, p.rank[v], v});
      }
    }
  }
  return std::nullopt;
}

// Each accepted path spawns candidates by leaving it at each of its nodes but the last, and the
// best candidate so far is accepted next. When s equals t the first path is that single node,
// which has no step to leave from, so it is the sole result.
std::vector<IndexPath> reference_yen(const Picture& p, const qvx::algo::EdgeWeightFn& w, std::uint64_t s,
                                     std::uint64_t t, bool directed) {
  std::vector<IndexPath> accepted;
  auto first = spur_search(p, w, s, t, {}, {}, directed);
  if (!first) return accepted;
  // Holds each path ever found, accepted or waiting, so the same path reached from two different
  // spur nodes is queued once.
  std::set<IndexPath> seen{*first};
  accepted.push_back(*first);
  // Adds the weights in path order from the start, which matters for floats, where another order
  // of addition could round differently and change a tie.
  auto cost_of = [&](const IndexPath& q) {
    double c = 0.0;
    for (std::size_t k = 0; k + 1 < q.size(); ++k) c += w ? w(q[k], q[k + 1]) : 1.0;
    return c;
  };
  std::vector<std::pair<double, IndexPath>> candidates;
  auto less = [&](const std::pair<double, IndexPath>& a, const std::pair<double, IndexPath>& b) {
    if (a.first != b.first) return a.first < b.first;
    return qvx::algo::canonical_path_less(p.names, a.second, b.second);
  };
  while (accepted.size() < qvx::algo::kShortestSimplePathsLimit) {
    const IndexPath last = accepted.back();
    for (std::size_t i = 0; i + 1 < last.size(); ++i) {
      // Removing the nodes before the spur node keeps the joined path simple: for the path s, a, t
      // with i = 1, s is gone and the search starts at a.
      std::set<std::uint64_t> gone(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(i));
      std::set<std::pair<std::uint64_t, std::uint64_t>> cut;
      // The size check comes first because the comparison reads i + 1 nodes of q and the next line
      // reads one more. The last path shares its own root, so its next step is cut too and the
      // spur has to leave it.
      for (const IndexPath& q : accepted)
        if (q.size() > i + 1 && std::equal(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(i + 1), last.begin()))
          cut.insert({last[i], q[i + 1]});
      auto spur = spur_search(p, w, last[i], t, gone, cut, directed);
      if (!spur) continue;
      // The root is copied without the spur node, because the spur path begins with it.
      IndexPath cand(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(i));
      cand.insert(cand.end(), spur->begin(), spur->end());
      if (!seen.insert(cand).second) continue;
      candidates.push_back({cost_of(cand), cand});
    }
    if (candidates.empty()) break;
    const auto best = std::min_element(candidates.begin(), candidates.end(), less);
    accepted.push_back(best->second);
    // The path was copied into the accepted list just before, so erasing the candidate here loses
    // nothing. The other candidates stay for later rounds.
    candidates.erase(best);
  }
  return accepted;
}

struct Case {
  const char* what;
  unsigned seed;
  int n, edges;
  int weights;  // 0: none, 1: integers 1..3, 2: floats, 3: integers with some +inf
};

const Case kCases[] = {
    {"unweighted", 1, 14, 30, 0},
    {"integer ties", 2, 16, 40, 1},
    {"float weights", 3, 18, 45, 2},
    {"blocked edges", 4, 15, 40, 3},
    {"more than the limit would allow", 5, 12, 50, 1},
};

template <class Store>
void check(bool directed) {
  for (const Case& c : kCases) {
    // A fixed seed per row makes a failing graph repeatable with the same standard library.
    std::mt19937 rng(c.seed);
    std::uniform_int_distribution<int> node(0, c.n - 1), wi(1, 3), pct(0, 99);
    std::uniform_real_distribution<double> wf(0.5, 4.0);
    std::vector<std::pair<int, int>> edges;
    std::set<std::pair<int, int>> have;
    std::vector<std::string> nodes;
    for (int i = 0; i < c.n; ++i) nodes.push_back(std::to_string(i));
    for (int e = 0; e < c.edges; ++e) {
      const int a = node(rng), b = node(rng);
      // Self-loops and repeated pairs are skipped without a new draw, so a graph can have fewer
      // edges than its row asks for.
      if (a == b || have.count({a, b}) || (!directed && have.count({b, a}))) continue;
      have.insert({a, b});
      edges.push_back({a, b});
    }
    store_builders::Pairs pairs;
    for (const auto& [a, b] : edges) pairs.push_back({std::to_string(a), std::to_string(b)});
    // The node list is passed along with the pairs, so nodes that no edge touches exist too and
    // each number drawn below n is a valid index.
    const Store g = store_builders::built<Store>(pairs, nodes);
    const Picture p = picture(g, directed, edges);
    // a weight per unordered pair (per arc when directed), drawn once
    std::map<Arc, double> table;
    for (std::uint64_t u = 0; u < p.out.size(); ++u)
      for (const std::uint64_t v : p.out[u]) {
        const Arc key = key_of(u, v, directed);
        // In an undirected graph each edge is met from both ends; without this check the second
        // visit would draw again and overwrite the weight.
        if (table.count(key)) continue;
        double x = c.weights == 2 ? wf(rng) : wi(rng);
        // The draw runs from 0 to 99, so about 15 in 100 edges get an infinite weight and are
        // blocked.
        if (c.weights == 3 && pct(rng) < 15) x = kInf;
        table[key] = x;
      }
    qvx::algo::EdgeWeightFn w;
    if (c.weights != 0)
      w = [&table, directed](std::uint64_t u, std::uint64_t v) {
        // The lookup throws for a pair that is not an edge, so a kernel asking for such a weight
        // would be noticed. The table is captured by reference and has to outlive w.
        return table.at(key_of(u, v, directed));
      };
    for (int pair = 0; pair < 4; ++pair) {
      const std::uint64_t s = static_cast<std::uint64_t>(node(rng)), t = static_cast<std::uint64_t>(node(rng));
      const auto want = reference_yen(p, w, s, t, directed);
      std::vector<IndexPath> got;
      if constexpr (std::is_same_v<Store, qvx_classes::DiGraph>)
        got = qvx::algo::shortest_simple_paths_directed(g, s, t, w);
      else
        got = qvx::algo::shortest_simple_paths_kernel(g, s, t, w);
      // Compares the paths and their order, so a wrong choice among equal totals fails as well as
      // a missing path.
      EXPECT_EQ(got, want) << c.what << ": " << s << " -> " << t << " (" << want.size() << " paths)";
    }
  }
}

TEST(YenReference, GraphMatchesThePlainRules) { check<qvx_classes::Graph>(false); }
TEST(YenReference, DiGraphMatchesThePlainRules) { check<qvx_classes::DiGraph>(true); }

}  // namespace
