#pragma once
// What the path-enumeration entry points share: the simple store a search reads by the graph's
// kind, and index paths back to lists of the graph's node objects.

#include <Python.h>

#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/paths/path_weights.hpp"
#include "algorithms/paths/predecessor_paths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// f(store) with the graph's own simple store or its cached simple projection: successor rows for
// the directed classes, adjacency rows otherwise. Ask before the lock is released.
// Raises the ValueError for the refused edge `e` of the store whose nodes `nodes` names.
[[noreturn]] void raise_path_weight_refusal(const GraphRef& g, const qvx_classes::NodeTable& nodes,
                                            const qvx::runtime::AttrMap* attrs, const qvx::algo::UnusableEdgeWeight& e,
                                            std::string_view weight);

template <class F>
decltype(auto) with_path_store(GraphRef& g, F&& f) {
  if (g.is_directed()) return f(*g.directed());
  return f(g.undirected());
}

// The same with the store the weight is read from: a multigraph's minimum-weight projection for
// this weight name (built for the call), else the store itself. Its parallel edges compete under
// the rule of the search that reads them: with `allow_negative` a negative weight is a weight (the
// least wins, keeping its value), else the weighted searches' rule, which hands a negative edge on
// for the search to refuse.
template <class F>
decltype(auto) with_weighted_path_store(GraphRef& g, std::string_view weight, bool allow_negative, F&& f) {
  if (g.is_directed()) {
    ProjectedStore<qvx_classes::DiGraph> s =
        allow_negative ? g.directed_weighted_negative(weight) : g.directed_weighted(weight);
    return f(*s);
  }
  ProjectedStore<qvx_classes::Graph> s =
      allow_negative ? g.undirected_weighted_negative(weight) : g.undirected_weighted(weight);
  return f(*s);
}

// f() with a weighted search's refusal of an edge turned into the user's ValueError
// (`raise_unusable_weight`), the edge named through `store`, the store the search read.
template <class Store, class F>
decltype(auto) refusing_unusable_weights(const GraphRef& g, const Store& store, std::string_view weight, F&& f) {
  try {
    return f();
  } catch (const qvx::algo::UnusableEdgeWeight& e) {
    raise_path_weight_refusal(g, store.node_table(), store.edge_attrs_at_positions(e.u, e.v), e, weight);
  }
}

// A new list of lists: per path, the objects that stand for its nodes in `g` (`nodes` names the
// dense indices of the store the paths were found in). Complexity: O(total path length).
py::Ref index_paths_to_py(const GraphRef& g, const qvx_classes::NodeTable& nodes,
                          const std::vector<qvx::algo::IndexPath>& paths);

}  // namespace qvx::python
