// dijkstra_path: a least-weight path between two nodes as a list of the graph's node objects.
//
// The graph's attribute edits are pushed into its store first, then the search reads the store in
// place. On a Graph the rows are offered in the order of a weight-only copy built from the store's
// canonical edge walk (a node's earlier neighbours in node order first, then its own row from
// itself on), which decides between paths of equal length; the other classes offer their own rows
// (a multigraph's least-weight projection keeps them). No rows are recorded: the call installs no
// trace, so it neither feeds nor is cut short by one an enclosing call installed.

#include <Python.h>

#include <string>
#include <string_view>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

PyObject* dijkstra_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("dijkstra_path", {{"g", true}, {"source", true}, {"target", true}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = a[3] != nullptr ? py::arg_str(a[3], "weight") : std::string_view("weight");
    auto make = [weight](GraphRef& g, const std::string& sk, const std::string& tk) -> PairKernel {
      auto undirected = [&sk, &tk, weight](const qvx_classes::Graph& s, qvx::algo::PairRowOrder order) {
        return qvx::algo::dijkstra_shortest_path(s, sk, tk, weight, order).value;
      };
      auto directed = [&sk, &tk, weight](const qvx_classes::DiGraph& s) {
        return qvx::algo::dijkstra_shortest_path_directed(s, sk, tk, weight).value;
      };
      if (const qvx_classes::Graph* own = g.graph_store())
        return pair_kernel(*own, weight, [undirected](const qvx_classes::Graph& s) {
          return undirected(s, qvx::algo::PairRowOrder::WorkingCopy);
        });
      return weighted_pair_kernel(
          g, weight, [undirected](const qvx_classes::Graph& s) { return undirected(s, qvx::algo::PairRowOrder::Stored); },
          directed);
    };
    auto convert = [weight](GraphRef& g, const std::string& sk, const std::string& tk, NamedPairOutcome r) {
      return path_objects(g, found_path(g, r, weight, "No path between " + sk + " and " + tk + "."));
    };
    return run_pair_entry(a[0], a[1], a[2], WeightedCall{AttrSync::Edges, false, weight, false}, true, make, convert);
  });
}

PyMethodDef kDijkstraPathFunctions[] = {
    {"dijkstra_path", py::as_cfunction(&dijkstra_path), METH_FASTCALL | METH_KEYWORDS,
     "dijkstra_path(g, source, target, weight='weight')\n--\n\nA least-weight path from source to target."},
};

const FunctionTableRegistration kRegisterDijkstraPathFunctions(kDijkstraPathFunctions);

}  // namespace

}  // namespace qvx::python
