// Times the single-edge paths, the dense lookups and the walks of the MultiDiGraph store, and sets
// the store's slot-keyed rows against the same rows keyed by node name (the layout the store does
// not use) for a row insert and a full walk.

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "classes/multidigraph_store.hpp"

namespace {

using qvx_classes::MultiDiGraph;
constexpr int kNodes = 100'000;
// Results are added to this volatile so that the compiler can't drop the calls that produce them.
volatile std::uint64_t g_sink = 0;

// Reads the clock once around the whole loop and prints the mean, with no warm-up or best-of.
// 100,000 calls in 20 ms print 200.0 ns/call; where one call is a whole walk, the figure is for
// that walk.
template <class F>
double run(const char* label, int calls, F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f(i);
  const auto t1 = std::chrono::steady_clock::now();
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / calls;
  std::printf("%-52s %10.1f ns/call\n", label, ns);
  return ns;
}

std::vector<std::string> make_names() {
  std::vector<std::string> names;
  for (int i = 0; i < kNodes; ++i) names.push_back("node" + std::to_string(i));
  return names;
}

// The lines share one graph and each relies on the edges left by those before it, so their order
// is part of the measurement.
void single_edges(const std::vector<std::string>& names) {
  std::printf("-- single edges, %d nodes\n", kNodes);
  MultiDiGraph g(qvx::runtime::CompatibilityMode::strict);
  for (const auto& n : names) g.add_node(n, {});
  run("add_edge, new pair between existing nodes", kNodes - 1,
      [&](int i) { g.add_edge(names[i], names[i + 1], std::nullopt, {}); });
  // The same pairs as above, so each of them now holds two keys.
  run("add_edge, parallel edge (keyless)", kNodes - 1,
      [&](int i) { g.add_edge(names[i], names[i + 1], std::nullopt, {}); });
  run("has_edge by names", kNodes - 1, [&](int i) { g_sink = g_sink + g.has_edge(names[i], names[i + 1]); });
  // Positions i and i + 1 stand for names[i] and names[i + 1] because the nodes were added in that
  // order.
  run("has_edge_dense (pair index built on the way)", kNodes - 1,
      [&](int i) { g_sink = g_sink + g.has_edge_dense(i, i + 1); });
  // No edge so far spans a distance of 7, so each pair is new; kNodes - 7 calls keep i + 7 in
  // range.
  run("add_edge, new pair with a current pair index", kNodes - 7,
      [&](int i) { g.add_edge(names[i], names[i + 7], std::nullopt, {}); });
  // Must be read before the removals below, since it reports on the inserts just made.
  std::printf("   pair index current afterwards: %s\n", g.pair_index_current() ? "yes" : "no");
  run("remove_edge, parallel edge (pair keeps a key)", kNodes - 1,
      [&](int i) { g.remove_edge(names[i], names[i + 1], std::nullopt); });
  // The distance-7 pairs got one edge each, so here the pair itself goes, unlike in the line
  // above.
  run("remove_edge, last key of the pair", kNodes - 7,
      [&](int i) { g.remove_edge(names[i], names[i + 7], std::nullopt); });
}

void walks(const std::vector<std::string>& names) {
  std::printf("-- walks, %d nodes, %d keyed edges\n", kNodes, 4 * kNodes);
  MultiDiGraph g(qvx::runtime::CompatibilityMode::strict);
  std::vector<MultiDiGraph::KeyedEdgeItem> items;
  // Three edges per node with key 0, then a second key on the distance-1 pairs: 300,000 + 100,000
  // = 4 * kNodes. The modulo closes the ring, so each node has the same out-degree.
  for (int i = 0; i < kNodes; ++i)
    for (int d : {1, 13, 101}) items.push_back({names[i], names[(i + d) % kNodes], 0, {}});
  for (int i = 0; i < kNodes; ++i) items.push_back({names[i], names[(i + 1) % kNodes], 1, {}});
  // The batch is moved into the store, so this can run only once.
  run("extend_keyed_edges_with_attrs_unrecorded (whole batch)", 1,
      [&](int) { g.extend_keyed_edges_with_attrs_unrecorded(std::move(items)); });
  run("edges_ordered (whole walk)", 5, [&](int) { g_sink = g_sink + g.edges_ordered().size(); });
  // Adding a fresh node before each request forces a rebuild; the time therefore includes one
  // add_node.
  run("csr_snapshot build (revision moved each call)", 5, [&](int i) {
    g.add_node("extra" + std::to_string(i), {});
    g_sink = g_sink + g.csr_snapshot()->succ_targets.size();
  });
  // Nothing changes the graph after the last build above, so these calls find its snapshot
  // current.
  run("csr_snapshot hit", 100000, [&](int) { g_sink = g_sink + g.csr_snapshot()->succ_targets.size(); });
}

// The same rows keyed by owned names: one string hash per row probe and per walk step.
void name_keyed_comparison(const std::vector<std::string>& names) {
  std::printf("-- rows keyed by slot (the store) against rows keyed by name\n");
  using NameRow = qvx_classes::detail::OrderedMap<std::string, qvx_classes::KeySet>;
  std::unordered_map<std::string, NameRow> by_name;
  for (const auto& n : names) by_name.emplace(n, NameRow());
  std::vector<qvx_classes::KeyedRow> by_slot(kNodes);
  // d is 1, 18 and 35 over the three passes, so no insert meets an existing entry and each row
  // ends with three. For i = 250,000, u = 50,000 and d = 2 * 17 + 1 = 35, giving target 50,035.
  const double name_insert = run("row insert by name", kNodes * 3, [&](int i) {
    const int u = i % kNodes, d = i / kNodes * 17 + 1;
    by_name.find(names[u])->second.try_emplace(names[(u + d) % kNodes], 0);
  });
  const double slot_insert = run("row insert by slot (after the name lookup)", kNodes * 3, [&](int i) {
    const int u = i % kNodes, d = i / kNodes * 17 + 1;
    by_slot[u].try_emplace((u + d) % kNodes, 0);
  });
  // Goes through `names` rather than the map's own order, so both walks visit the rows in the same
  // order; this one pays a hash lookup per row.
  const double name_walk = run("walk of all rows by name (node order)", 5, [&](int) {
    std::uint64_t n = 0;
    for (const auto& u : names)
      for (const auto& [v, keys] : by_name.find(u)->second) n += v.size() + keys.size();
    g_sink = g_sink + n;
  });
  const double slot_walk = run("walk of all rows by slot (node order)", 5, [&](int) {
    std::uint64_t n = 0;
    for (const auto& row : by_slot)
      for (const auto& [v, keys] : row) n += v + keys.size();
    g_sink = g_sink + n;
  });
  // Below 1 the slot layout is faster: 0.50 means half the time per call.
  std::printf("   by slot / by name: insert %.2f, walk %.2f\n", slot_insert / name_insert, slot_walk / name_walk);
}

}  // namespace

int main() {
  const auto names = make_names();
  single_edges(names);
  walks(names);
  name_keyed_comparison(names);
}
