// johnson_path_directed: one least-weight path from every node to every node it reaches in a
// directed graph (a MultiDiGraph's lightest parallel edge per ordered pair), negative weights taken,
// a negative cycle anywhere refused. The graph's attribute edits are synced first; the kernel runs
// without the interpreter lock; sources come in node order, each source's targets in settle order.

#include <Python.h>

#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/johnson.hpp"
#include "classes/digraph_store.hpp"
#include "python/algorithms/bellman_ford_outcomes.hpp"
#include "python/algorithms/negative_weight_all_pairs.hpp"
#include "python/algorithms/source_tree_dicts.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

PyObject* johnson_path_directed(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("johnson_path_directed", {{"g", true}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = a[1] != nullptr ? py::arg_str(a[1], "weight") : std::string_view("weight");
    auto prepare = [&](GraphRef& g) {
      if (!g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for undirected type");
      return store_kernel(g.directed_weighted_negative(weight), [weight](const qvx_classes::DiGraph& s) {
        return algo::johnson_all_pairs_paths_directed(s, weight);
      });
    };
    auto convert = [&](GraphRef& g, auto&& done) -> py::Ref {
      const qvx_classes::DiGraph& store = *done.store;
      raise_run_failure(g, unusable_report(store, done.result.unusable, weight), done.result.negative_cycle, weight,
                        "Negative cycle detected.");
      std::vector<algo::SourceTree>& trees = done.result.trees;
      return py::Ref::steal(with_traversal_state(g, [&](auto& s) -> PyObject* {
        const std::vector<std::uint64_t> own = own_index_map(store.node_table(), trees.size(), s);
        py::Ref display = s.node_objects_tuple();
        py::GcPause pause;  // n dicts of lists that hold no cycle
        return source_trees_dict(s, trees, own, display.get());
      }));
    };
    return run_weighted_entry(a[0], negative_weight_call(weight), prepare, convert).release();
  });
}

PyMethodDef kJohnsonFunctions[] = {
    {"johnson_path_directed", py::as_cfunction(&johnson_path_directed), METH_FASTCALL | METH_KEYWORDS,
     "johnson_path_directed(g, weight='weight')\n--\n\n"
     "Return Johnson all-pairs shortest paths for exact directed graphs."},
};

const FunctionTableRegistration kRegisterJohnsonFunctions(kJohnsonFunctions);

}  // namespace

}  // namespace qvx::python
