// The target-early-exit entries: dijkstra_path_length (the length as an int or a float) and
// dijkstra_path_to_target (length, all-int flag and path, for the package's Python layer).
//
// Both push the graph's attribute edits into its store first and search the store (a multigraph
// argument its least-weight choice per pair) until the target is final. With `check_rows` the
// nodes the search expands are recorded and the weights on their rows verified before anything
// else is reported (`WeightRowsUnverified` when they cannot be vouched for, multigraphs always);
// without it no trace is installed for the search.

#include <Python.h>

#include <string>
#include <string_view>

#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

struct PairArgs {
  std::string_view weight = "weight";
  bool check_rows = false;
};

PairArgs pair_args(py::Bound<5>& a) {
  PairArgs out;
  if (a[3] != nullptr) out.weight = py::arg_str(a[3], "weight");
  if (a[4] != nullptr) out.check_rows = py::arg_bool(a[4], "check_rows");
  return out;
}

auto to_target_undirected(const std::string& sk, const std::string& tk, std::string_view weight) {
  return [&sk, &tk, weight](const qvx_classes::Graph& s) { return qvx::algo::dijkstra_to_target(s, sk, tk, weight); };
}
auto to_target_directed(const std::string& sk, const std::string& tk, std::string_view weight) {
  return [&sk, &tk, weight](const qvx_classes::DiGraph& s) {
    return qvx::algo::dijkstra_to_target_directed(s, sk, tk, weight);
  };
}

// `make(p)` gives the kernel maker and `convert(p)` the result maker of the entry.
template <class Make, class Convert>
PyObject* target_entry(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       bool check_nodes, Make&& make, Convert&& convert) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(sig, args, nargs, kwnames, a);
    const PairArgs p = pair_args(a);
    return run_pair_entry(a[0], a[1], a[2], WeightedCall{AttrSync::Edges, p.check_rows, p.weight, false},
                          check_nodes, make(p), convert(p));
  });
}

PyObject* dijkstra_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("dijkstra_path_length", {{"g", true},
                                                          {"source", true},
                                                          {"target", true},
                                                          {"weight", false},
                                                          {"check_rows", false}});
  auto make = [](const PairArgs& p) {
    return [p](GraphRef& g, const std::string& sk, const std::string& tk) -> PairKernel {
      return weighted_pair_kernel(g, p.weight, to_target_undirected(sk, tk, p.weight),
                                  to_target_directed(sk, tk, p.weight));
    };
  };
  auto convert = [](const PairArgs& p) {
    return [p](GraphRef& g, const std::string& sk, const std::string& tk, NamedPairOutcome r) {
      found_path(g, r, p.weight, "No path between " + sk + " and " + tk + ".");
      return length_to_py(r.length);
    };
  };
  return target_entry(sig, args, nargs, kwnames, true, make, convert);
}

// No node check of its own: a source or target that is not a node is a target without a path.
PyObject* dijkstra_path_to_target(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("dijkstra_path_to_target", {{"g", true},
                                                             {"source", true},
                                                             {"target", true},
                                                             {"weight", true},
                                                             {"check_rows", false}});
  auto make = [](const PairArgs& p) {
    return [p](GraphRef& g, const std::string& sk, const std::string& tk) -> PairKernel {
      if (const qvx_classes::MultiGraph* m = g.multigraph_store())
        return pair_kernel(*m, p.weight, [&sk, &tk, w = p.weight](const qvx_classes::MultiGraph& s) {
          return qvx::algo::multigraph_dijkstra_to_target(s, sk, tk, w);
        });
      return weighted_pair_kernel(g, p.weight, to_target_undirected(sk, tk, p.weight),
                                  to_target_directed(sk, tk, p.weight));
    };
  };
  auto convert = [](const PairArgs& p) {
    return [p](GraphRef& g, const std::string&, const std::string& tk, NamedPairOutcome r) {
      py::Ref path = path_objects(g, found_path(g, r, p.weight, "No path to " + tk + "."));
      // The flag promises that the float is the integer length; past 2^53 it may not be.
      const bool all_int = r.length.float_is_exact();
      return py::checked(Py_BuildValue("(dON)", r.length.value, all_int ? Py_True : Py_False, path.release()));
    };
  };
  return target_entry(sig, args, nargs, kwnames, false, make, convert);
}

PyMethodDef kDijkstraLengthFunctions[] = {
    {"dijkstra_path_length", py::as_cfunction(&dijkstra_path_length), METH_FASTCALL | METH_KEYWORDS,
     "dijkstra_path_length(g, source, target, weight='weight', check_rows=False)\n--\n\n"
     "The length of a least-weight path from source to target."},
    {"dijkstra_path_to_target", py::as_cfunction(&dijkstra_path_to_target), METH_FASTCALL | METH_KEYWORDS,
     "dijkstra_path_to_target(g, source, target, weight, check_rows=False)\n--\n\n"
     "(length, all_int, path) of a least-weight path from source to target."},
};

const FunctionTableRegistration kRegisterDijkstraLengthFunctions(kDijkstraLengthFunctions);

}  // namespace

}  // namespace qvx::python
