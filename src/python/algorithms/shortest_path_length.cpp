// shortest_path_length (hop count or weighted distance between two nodes) and has_path.
//
// Without a weight each class runs its own hop-count search on its store. With one the graph's
// attribute edits are pushed into its store first and the search runs under the family's weight
// rule (an unusable weight it reads is refused with the ValueError naming the edge): directed
// classes the target-early-exit search on their own store or least-weight projection, undirected
// ones the single-pair Dijkstra path search, whose own distance is the length. Weighted lengths
// are always floats, hop counts always ints.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/pair_lengths.hpp"
#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

std::string no_path_text(const std::string& sk, const std::string& tk) {
  return "No path between " + sk + " and " + tk + ".";
}

// The hop count by the class's own search; none when the target is not reached.
std::optional<std::uint64_t> hop_count(const GraphRef& g, const std::string& sk, const std::string& tk) {
  py::ReleaseGil nogil;
  if (const auto* s = g.multidigraph_store()) return algo::multidigraph_bfs_path_length(*s, sk, tk);
  if (const auto* s = g.digraph_store()) {
    const auto path = algo::bfs_shortest_path_directed(*s, sk, tk).value;
    if (!path) return std::nullopt;
    return path->size() - 1;
  }
  if (const auto* s = g.multigraph_store()) return algo::multigraph_bidirectional_bfs_path_length(*s, sk, tk);
  if (const auto* s = g.graph_store()) return algo::bfs_shortest_path_length(*s, sk, tk).value;
  qvx::internal_failure("graph reference without a store");
}

bool reachable(const GraphRef& g, const std::string& sk, const std::string& tk) {
  py::ReleaseGil nogil;
  if (const auto* s = g.multidigraph_store()) return algo::multidigraph_bfs_path_length(*s, sk, tk).has_value();
  if (const auto* s = g.digraph_store()) return algo::bfs_has_path_directed(*s, sk, tk).value;
  if (const auto* s = g.multigraph_store()) return algo::multigraph_bidirectional_bfs_path_length(*s, sk, tk).has_value();
  if (const auto* s = g.graph_store()) return algo::bfs_has_path(*s, sk, tk).value;
  qvx::internal_failure("graph reference without a store");
}

// The graph and both nodes checked ("Source" first), then `answer(g, sk, tk)`.
template <class Answer>
PyObject* unweighted_pair(PyObject* graph, PyObject* source, PyObject* target, Answer&& answer) {
  GraphRef g = extract_graph_ref(graph);
  const std::string sk = node_key_to_string(source);
  const std::string tk = node_key_to_string(target);
  require_node_in_graph_ref(g, sk, source, "Source");
  require_node_in_graph_ref(g, tk, target, "Target");
  return answer(g, sk, tk);
}

PyObject* weighted_length(PyObject* graph, PyObject* source, PyObject* target, std::string_view weight) {
  auto make = [weight](GraphRef& g, const std::string& sk, const std::string& tk) -> PairKernel {
    return weighted_pair_kernel(
        g, weight,
        [&sk, &tk, weight](const qvx_classes::Graph& s) {
          return algo::dijkstra_shortest_path(s, sk, tk, weight).value;
        },
        [&sk, &tk, weight](const qvx_classes::DiGraph& s) {
          return algo::dijkstra_shortest_path_length_directed(s, sk, tk, weight);
        });
  };
  auto convert = [weight](GraphRef& g, const std::string& sk, const std::string& tk, NamedPairOutcome r) {
    found_path(g, r, weight, no_path_text(sk, tk));
    return py::checked(PyFloat_FromDouble(r.length.value));
  };
  return run_pair_entry(graph, source, target, WeightedCall{AttrSync::Edges, false, weight, false}, true, make,
                        convert);
}

PyObject* shortest_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("shortest_path_length",
                                 {{"g", true}, {"source", true}, {"target", true}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    if (a.has(3)) return weighted_length(a[0], a[1], a[2], py::arg_str(a[3], "weight"));
    return unweighted_pair(a[0], a[1], a[2], [](const GraphRef& g, const std::string& sk, const std::string& tk) {
      const auto hops = hop_count(g, sk, tk);
      if (!hops) qvx::throw_error(qvx::ErrorKind::GraphNoPath, no_path_text(sk, tk));
      return py::checked(PyLong_FromUnsignedLongLong(*hops)).release();
    });
  });
}

PyObject* has_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("has_path", {{"g", true}, {"source", true}, {"target", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    return unweighted_pair(a[0], a[1], a[2], [](const GraphRef& g, const std::string& sk, const std::string& tk) {
      return Py_NewRef(reachable(g, sk, tk) ? Py_True : Py_False);
    });
  });
}

PyMethodDef kShortestPathLengthFunctions[] = {
    {"shortest_path_length", py::as_cfunction(&shortest_path_length), METH_FASTCALL | METH_KEYWORDS,
     "shortest_path_length(g, source, target, weight=None)\n--\n\n"
     "The length of a shortest path from source to target: a hop count (int) without a weight key,\n"
     "the least total weight (float) with one."},
    {"has_path", py::as_cfunction(&has_path), METH_FASTCALL | METH_KEYWORDS,
     "has_path(g, source, target)\n--\n\nWhether target can be reached from source."},
};

const FunctionTableRegistration kRegisterShortestPathLengthFunctions(kShortestPathLengthFunctions);

}  // namespace

}  // namespace qvx::python
