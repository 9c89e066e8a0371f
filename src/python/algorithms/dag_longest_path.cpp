// `dag_longest_path` and `dag_longest_path_length`: one programme over the depth-first topological
// order, in hops, or in the weights of an attribute read after the attribute sync. A MultiDiGraph
// weighs each pair by its heaviest parallel edge (an unusable one wins, so that it is refused).

#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "algorithms/dag/dag.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/projections.hpp"
#include "python/algorithms/dag_entry.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// Finds a longest path of a directed acyclic graph and returns either its nodes or its length.
// longest_call parses the arguments and takes one of two routes: without a weight it runs the hop
// kernel on the simple store, with one it goes through run_weighted_entry and the weighted kernel.
// Both routes fill a Run and pass it to finish, which raises for a cycle or an unusable weight and
// otherwise calls the show function of the entry point. So show sees only runs that succeeded.
const py::Signature kPathSig("dag_longest_path", {{"g", true}, {"weight"}, {"default_weight"}});
const py::Signature kLengthSig("dag_longest_path_length", {{"g", true}, {"weight"}, {"default_weight"}});

struct LongestArgs {
  PyObject* graph;
  std::optional<std::string> weight;
  double default_weight = 1.0;
};

LongestArgs longest_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<3> a;
  py::bind(sig, args, nargs, kwnames, a);
  LongestArgs out{a[0], std::nullopt, 1.0};
  if (a.has(1)) out.weight = std::string(py::arg_str(a[1], "weight"));
  if (a[2] != nullptr) out.default_weight = py::arg_f64(a[2], "default_weight");
  return out;
}

// What the programme ran on and what it found.
struct Run {
  // Kept with the result because path and unusable hold positions in this store, and finish needs
  // it to name the endpoints.
  ProjectedStore<qvx_classes::DiGraph> store;
  algo::LongestPath path;
  double length = 0.0;
  bool weighted = false;
};

// The weighted store: the DiGraph's own, or the MultiDiGraph's heaviest-edge projection.
ProjectedStore<qvx_classes::DiGraph> weighted_store(GraphRef& g, std::string_view weight, double default_weight) {
  using P = ProjectedStore<qvx_classes::DiGraph>;
  if (const auto* m = g.multidigraph_store())
    return P::owned(std::make_unique<qvx_classes::DiGraph>(qvx_classes::project_multidigraph_min_weight(
        *m, weight, qvx_classes::ProjectionRule::Longest, default_weight)));
  // Borrowed from the graph, so g must outlive the result. The pointer is set because undirected
  // graphs are refused before this is called.
  return P::borrowed(g.digraph_store());
}

// The refusals, then the result of `show`.
template <class Show>
PyObject* finish(GraphRef& g, const Run& run, const std::optional<std::string>& weight, Show&& show) {
  // The cycle is tested first, so a run with both marks set raises HasACycle.
  if (run.path.cycle) qvx::throw_error(ErrorKind::HasACycle, "Graph contains a cycle.");
  if (run.path.unusable) {
    // Only a weighted run can get here, as the hop kernel is given no attribute; that is why
    // weight may be dereferenced below.
    const auto [u, v] = *run.path.unusable;
    const auto& nodes = run.store->node_table();
    UnusableWeightReport report{std::string(*nodes.name_at(u)), std::string(*nodes.name_at(v)), std::nullopt};
    if (const auto* attrs = run.store->edge_attrs_at_positions(u, v))
      if (const auto* value = attrs->get(*weight)) report.stored = *value;
    raise_unusable_weight(g, report, *weight);
  }
  return show(g, run);
}

template <class Show>
PyObject* longest_call(const py::Signature& sig, const char* undirected_message, PyObject* const* args,
                       Py_ssize_t nargs, PyObject* kwnames, Show&& show) {
  const LongestArgs a = longest_args(sig, args, nargs, kwnames);
  if (!a.weight) {
    GraphRef g = extract_graph_ref(a.graph);
    dag::require_directed(g, ErrorKind::GraphError, undirected_message);
    Run run;
    run.store = ProjectedStore<qvx_classes::DiGraph>::borrowed(&dag::simple_store(g));
    {
      py::ReleaseGil nogil;
      run.path = algo::dag_longest_path_kernel(*run.store);
    }
    return finish(g, run, a.weight, show);
  }
  const std::string& weight = *a.weight;
  WeightedCall call;
  call.weight = weight;
  // The first callback refuses or prepares the store and returns the computation as a closure; the
  // second turns its Run into a Python object. weight and a are captured by reference, which holds
  // because the whole entry finishes inside this call.
  return run_weighted_entry(
             a.graph, call,
             [&](GraphRef& g) {
               dag::require_directed(g, ErrorKind::GraphError, undirected_message);
               return [store = weighted_store(g, weight, a.default_weight), &weight, &a]() mutable {
                 Run run;
                 run.weighted = true;
                 run.path = algo::dag_longest_path_weighted(*store, weight, a.default_weight);
                 // Without a usable path the length stays 0.0, which is not shown because finish
                 // raises first.
                 if (!run.path.cycle && !run.path.unusable)
                   run.length = algo::dag_path_weight(*store, run.path.path, weight, a.default_weight);
                 // Moved last, since both kernel calls read *store; the lambda is mutable for this
                 // move.
                 run.store = std::move(store);
                 return run;
               };
             },
             [&](GraphRef& g, Run&& run) { return py::Ref::steal(finish(g, run, a.weight, show)); })
      .release();
}

PyObject* dag_longest_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    return longest_call(kPathSig, "dag_longest_path not defined on undirected graphs.", args, nargs, kwnames,
                        [](GraphRef& g, const Run& run) {
                          // The positions were found in run.store but are looked up in g, so a
                          // projection has to keep the graph's node order.
                          return dag::shown_list(dag::Shown(g), run.path.path).release();
                        });
  });
}

PyObject* dag_longest_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    return longest_call(kLengthSig, "dag_longest_path_length not defined on undirected graphs.", args, nargs, kwnames,
                        [](GraphRef&, const Run& run) -> PyObject* {
                          if (run.weighted) return py::checked(PyFloat_FromDouble(run.length)).release();
                          // Four nodes make 3 hops and one node makes 0. The empty case is tested
                          // first because size() - 1 would wrap to the largest size_t.
                          const std::size_t hops = run.path.path.empty() ? 0 : run.path.path.size() - 1;
                          return py::checked(PyLong_FromSize_t(hops)).release();
                        });
  });
}

PyMethodDef kDagLongestPathFunctions[] = {
    {"dag_longest_path", py::as_cfunction(&dag_longest_path), METH_FASTCALL | METH_KEYWORDS,
     "dag_longest_path(g, weight=None, default_weight=1.0)\n--\n\nA longest path of a directed acyclic graph, "
     "first node first."},
    {"dag_longest_path_length", py::as_cfunction(&dag_longest_path_length), METH_FASTCALL | METH_KEYWORDS,
     "dag_longest_path_length(g, weight=None, default_weight=1.0)\n--\n\nThe length of a longest path: its hops "
     "as an int without weight, else the sum of its weights as a float."},
};

// Nothing refers to this object by name; constructing it when the module is loaded hands over the
// table above.
const FunctionTableRegistration kRegisterDagLongestPath(kDagLongestPathFunctions);

}  // namespace

}  // namespace qvx::python
