#pragma once
// What the isomorphism entries share: the two graph arguments (g1 extracted first), their own counts
// and total degrees, and each argument's simple form with the multigraph whose edges it counts.

#include <Python.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"

namespace qvx::python::isomorphism {

struct GraphPair {
  GraphRef g1;
  GraphRef g2;
};

inline GraphPair graph_pair(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<2> a;
  py::bind(sig, args, nargs, kwnames, a);
  GraphRef g1 = extract_graph_ref(a[0]);
  GraphRef g2 = extract_graph_ref(a[1]);
  return GraphPair{std::move(g1), std::move(g2)};
}

inline bool own_counts_agree(const GraphRef& a, const GraphRef& b) {
  return structure::own_node_count(a) == structure::own_node_count(b) &&
         structure::own_edge_count(a) == structure::own_edge_count(b);
}

inline std::vector<std::uint64_t> total_degrees(const GraphRef& g) {
  if (auto* s = g.graph_store()) return algo::sorted_total_degrees(*s);
  if (auto* s = g.digraph_store()) return algo::sorted_total_degrees(*s);
  if (auto* s = g.multigraph_store()) return algo::sorted_total_degrees(*s);
  if (auto* s = g.multidigraph_store()) return algo::sorted_total_degrees(*s);
  qvx::internal_failure("graph reference without a store");
}

// An undirected argument's search picture: a MultiGraph read from its own rows, so its simple
// projection is never built; a Graph as it stands.
struct UndirectedPicture {
  explicit UndirectedPicture(GraphRef& g) : multi(g.multigraph_store()), simple(multi ? nullptr : &g.undirected()) {}
  algo::IsoSide side(bool keyed) const { return multi ? algo::iso_side(*multi) : algo::iso_side(*simple, nullptr, keyed); }
  const qvx_classes::MultiGraph* multi;
  const qvx_classes::Graph* simple;
};

// A directed argument's search picture, the same way: a MultiDiGraph from its own rows.
struct DirectedPicture {
  explicit DirectedPicture(GraphRef& g)
      : multi(g.multidigraph_store()), simple(multi ? nullptr : &structure::directed_view(g)) {}
  algo::IsoSide side(bool keyed) const { return multi ? algo::iso_side(*multi) : algo::iso_side(*simple, nullptr, keyed); }
  const qvx_classes::MultiDiGraph* multi;
  const qvx_classes::DiGraph* simple;
};

}  // namespace qvx::python::isomorphism
