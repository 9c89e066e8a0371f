// Times the stores' copies on a random graph of 10^5 and 10^6 edges (one float per edge, nodes
// "0" .. "n-1", edges inserted in random order): clone(), the full copy's store (clone_canonical for
// the simple stores; clone and predecessor rows put in order for the MultiDiGraph store, and its
// clone_canonical; the MultiDiGraph's rows copied one by one and into chunks) and a plain copy of
// the edge entries' vector as a floor. Best of five. With the argument `bare` the edges carry no
// attributes (the copies of graphs built from plain pairs).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "classes/detail/keyed_row_copies.hpp"
#include "classes/detail/row_copies.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;

// The copy is dropped after the clock stops: its end is not part of it.
template <class F>
double best_ms(F&& make) {
  double best = 1e300;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    auto made = make();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void row(const char* what, std::uint64_t m, double ms) {
  std::printf("%-44s %9llu %10.2f ms  (%.1f ns/edge)\n", what, static_cast<unsigned long long>(m), ms,
              ms * 1e6 / static_cast<double>(m));
}

bool bare = false;

template <class Store, class Add>
void fill(Store& g, const std::vector<std::string>& names, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges,
          Add&& add) {
  for (const auto& name : names) g.add_node(name, {});
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> w(0.0, 1.0);
  for (const auto& [u, v] : edges) {
    AttrMap a;
    const double x = w(rng);
    if (!bare) a.insert("w", CgseValue::from_float(x));
    add(g, names[u], names[v], std::move(a));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bare = argc > 1 && std::string(argv[1]) == "bare";
  for (std::uint64_t m : {100000u, 1000000u}) {
    const std::uint64_t n = m / 10;
    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < n; ++i) names.push_back(std::to_string(i));
    std::mt19937_64 rng(1);
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    while (edges.size() < m) {
      const auto u = static_cast<std::uint32_t>(rng() % n), v = static_cast<std::uint32_t>(rng() % n);
      if (u == v || !seen.insert({std::min(u, v), std::max(u, v)}).second) continue;
      edges.emplace_back(u, v);
    }
    {
      qvx_classes::Graph g(CompatibilityMode::strict);
      fill(g, names, edges, [](auto& s, auto& u, auto& v, AttrMap a) { s.add_edge(u, v, std::move(a)); });
      row("Graph clone()", m, best_ms([&] { return g.clone(); }));
      row("Graph clone_canonical()", m, best_ms([&] { return g.clone_canonical(); }));
      row("Graph edge entries copied", m, best_ms([&] { return qvx_classes::EdgeAttrStore(g.edge_store()); }));
      row("Graph rows copied", m, best_ms([&] { return std::vector<qvx_classes::Row>(g.row_table().rows()); }));
      row("Graph node table copied", m, best_ms([&] { return qvx_classes::NodeTable(g.node_table()); }));
      row("Graph node maps copied", m, best_ms([&] { return std::vector<AttrMap>(g.node_attr_maps()); }));
    }
    {
      qvx_classes::DiGraph g(CompatibilityMode::strict);
      fill(g, names, edges, [](auto& s, auto& u, auto& v, AttrMap a) { s.add_edge(u, v, std::move(a)); });
      row("DiGraph clone()", m, best_ms([&] { return g.clone(); }));
      row("DiGraph clone_canonical()", m, best_ms([&] { return g.clone_canonical(); }));
      // The copy's predecessor pass alone, over copied (chunked) successor rows.
      const qvx_classes::DiGraph c = g.clone();
      row("DiGraph predecessor rows turned", m, best_ms([&] {
            return qvx_classes::detail::predecessor_rows_turned_from(c.succ_rows().rows(), c.pred_rows().size());
          }));
    }
    {
      qvx_classes::MultiGraph g(CompatibilityMode::strict);
      fill(g, names, edges, [](auto& s, auto& u, auto& v, AttrMap a) { s.add_edge(u, v, std::nullopt, std::move(a)); });
      row("MultiGraph clone()", m, best_ms([&] { return g.clone(); }));
    }
    {
      qvx_classes::MultiDiGraph g(CompatibilityMode::strict);
      fill(g, names, edges, [](auto& s, auto& u, auto& v, AttrMap a) { s.add_edge(u, v, std::nullopt, std::move(a)); });
      row("MultiDiGraph clone()", m, best_ms([&] { return g.clone(); }));
      // The successor rows alone: each into a block of its own (a row's copy), and all into shared
      // chunks (the copies' way).
      row("MultiDiGraph rows copied one by one", m, best_ms([&] {
            std::vector<qvx_classes::KeyedRow> out;
            out.reserve(g.succ_rows().size());
            for (const auto& r : g.succ_rows()) out.push_back(r);
            return out;
          }));
      row("MultiDiGraph rows copied into chunks", m,
          best_ms([&] { return qvx_classes::detail::copy_keyed_rows(g.succ_rows()); }));
      row("MultiDiGraph clone_canonical()", m, best_ms([&] { return g.clone_canonical(); }));
      row("MultiDiGraph clone + canonicalize_pred_rows", m, best_ms([&] {
            auto c = g.clone();
            c.canonicalize_pred_rows();
            return c;
          }));
    }
  }
}
