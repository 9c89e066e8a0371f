// The two-ended path searches: bidirectional_dijkstra (length, integral flag and path, for the
// package's Python layer) and bidirectional_shortest_path (a path with the fewest edges).
//
// bidirectional_dijkstra pushes the graph's attribute edits into its store first, then searches
// a Graph or DiGraph store in place, a MultiDiGraph's least-weight projection built for the call,
// or a MultiGraph's own cached rows (each pair weighing its lightest parallel edge). With
// `check_rows` the nodes the search expands are verified before anything else is reported.
//
// bidirectional_shortest_path reads no attribute and searches every class's own rows; each node
// of the path is shown as the object the row it was reached through holds for it.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "algorithms/shortest_paths/bidirectional_bfs.hpp"
#include "algorithms/shortest_paths/bidirectional_dijkstra.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/path_items.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using Kind = qvx::algo::BidirectionalPathOutcome::Kind;

PyObject* bidirectional_dijkstra(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("bidirectional_dijkstra", {{"g", true},
                                                            {"source", true},
                                                            {"target", true},
                                                            {"weight", false},
                                                            {"check_rows", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = a[3] != nullptr ? py::arg_str(a[3], "weight") : std::string_view("weight");
    const bool check_rows = a[4] != nullptr && py::arg_bool(a[4], "check_rows");
    PyObject* source = a[1];
    PyObject* target = a[2];
    Kind kind = Kind::NoPath;  // written by the kernel, read by the conversion
    auto keep = [&kind](qvx::algo::BidirectionalPathOutcome o) {
      kind = o.kind;
      return std::move(o.pair);
    };
    auto make = [&](GraphRef& g, const std::string& sk, const std::string& tk) -> PairKernel {
      require_node_in_store(g, sk, "Source");
      require_node_in_store(g, tk, "Target");
      if (const qvx_classes::MultiGraph* m = g.multigraph_store())
        return pair_kernel(*m, weight, [&sk, &tk, weight, keep](const qvx_classes::MultiGraph& s) {
          return keep(qvx::algo::multigraph_bidirectional_dijkstra_cached(s, sk, tk, weight));
        });
      return weighted_pair_kernel(
          g, weight,
          [&sk, &tk, weight, keep](const qvx_classes::Graph& s) {
            return keep(qvx::algo::bidirectional_dijkstra_kernel(s, sk, tk, weight));
          },
          [&sk, &tk, weight, keep](const qvx_classes::DiGraph& s) {
            return keep(qvx::algo::bidirectional_dijkstra_kernel_directed(s, sk, tk, weight));
          });
    };
    auto convert = [&](GraphRef& g, const std::string&, const std::string&, NamedPairOutcome r) -> py::Ref {
      if (r.unusable) raise_unusable_weight(g, *r.unusable, weight);
      switch (kind) {
        case Kind::Contradictory:
          qvx::throw_error(qvx::ErrorKind::Value, "Contradictory paths found: negative weights?");
        case Kind::EndpointMissing:
          qvx::throw_error(qvx::ErrorKind::NodeNotFound, "Either source " + py::str_of(source) + " or target " +
                                                             py::str_of(target) + " is not in G");
        case Kind::NoPath:
          qvx::throw_error(qvx::ErrorKind::GraphNoPath,
                           "No path between " + py::str_of(source) + " and " + py::str_of(target) + ".");
        case Kind::Found:
          break;
      }
      if (!r.path) qvx::internal_failure("a found path has nodes");
      py::Ref path = path_objects(g, *r.path);
      // The flag promises that the float is the integer length; past 2^53 it may not be.
      const bool integral = r.length.float_is_exact();
      return py::checked(Py_BuildValue("(dON)", r.length.value, integral ? Py_True : Py_False, path.release()));
    };
    return run_pair_entry(a[0], source, target, WeightedCall{AttrSync::Edges, check_rows, weight, false}, false,
                          make, convert);
  });
}

qvx::algo::BidirectionalPath search_steps(GraphRef& g, const std::string& sk, const std::string& tk) {
  py::ReleaseGil unlocked;
  switch (g.kind()) {
    case GraphKind::Graph:
      return qvx::algo::bidirectional_shortest_path_kernel(*g.graph_store(), sk, tk);
    case GraphKind::DiGraph:
      return qvx::algo::bidirectional_shortest_path_kernel_directed(*g.digraph_store(), sk, tk);
    case GraphKind::MultiGraph:
      return qvx::algo::bidirectional_shortest_path_multigraph(*g.multigraph_store(), sk, tk);
    case GraphKind::MultiDiGraph:
      return qvx::algo::bidirectional_shortest_path_multidigraph(*g.multidigraph_store(), sk, tk);
  }
  qvx::internal_failure("a graph reference has one of four kinds");
}

PyObject* bidirectional_shortest_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("bidirectional_shortest_path", {{"g", true}, {"source", true}, {"target", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const std::string sk = node_key_to_string(a[1]);
    const std::string tk = node_key_to_string(a[2]);
    require_node_in_graph_ref(g, sk, a[1], "Source");
    require_node_in_graph_ref(g, tk, a[2], "Target");
    const qvx::algo::BidirectionalPath steps = search_steps(g, sk, tk);
    if (!steps) qvx::throw_error(qvx::ErrorKind::GraphNoPath, "No path between " + sk + " and " + tk + ".");
    py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(steps->size())));
    for (std::size_t i = 0; i < steps->size(); ++i)
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                      bidirectional_path_step_to_py(g, (*steps)[i], a[1], a[2]).release());
    return list.release();
  });
}

PyMethodDef kBidirectionalPathFunctions[] = {
    {"bidirectional_dijkstra", py::as_cfunction(&bidirectional_dijkstra), METH_FASTCALL | METH_KEYWORDS,
     "bidirectional_dijkstra(g, source, target, weight='weight', check_rows=False)\n--\n\n"
     "(length, integral, path) of a least-weight path found by searches from both ends."},
    {"bidirectional_shortest_path", py::as_cfunction(&bidirectional_shortest_path), METH_FASTCALL | METH_KEYWORDS,
     "bidirectional_shortest_path(g, source, target)\n--\n\n"
     "Return shortest path between source and target using bidirectional BFS."},
};

const FunctionTableRegistration kRegisterBidirectionalPathFunctions(kBidirectionalPathFunctions);

}  // namespace

}  // namespace qvx::python
