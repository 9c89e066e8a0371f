// floyd_warshall and floyd_warshall_predecessor_and_distance: every ordered pair's least total
// weight on an undirected graph (a MultiGraph's lightest parallel edge per pair), negative weights
// taken, negative cycles not detected. The graph's attribute edits are synced first; the kernel runs
// without the interpreter lock; both levels of every dict follow node order.

#include <Python.h>

#include <limits>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/floyd_warshall.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/bellman_ford_outcomes.hpp"
#include "python/algorithms/negative_weight_all_pairs.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using algo::FloydWarshallDistances;
using algo::FloydWarshallPredecessors;

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// The display object of every dense index of the searched store.
std::vector<py::Ref> shown_nodes(const GraphRef& g, const qvx_classes::Graph& store, std::uint64_t n) {
  std::vector<py::Ref> out;
  out.reserve(n);
  // Slot i of the result must belong to dense index i, because the converters index it with the
  // kernel's row and column numbers. A missing name therefore fails the call, as skipping it would
  // shift all later nodes.
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto name = store.node_table().name_at(i);
    if (!name) qvx::internal_failure("adj_indices entries are valid node slots");
    out.push_back(g.node_display(*name));
  }
  return out;
}

// {source: {target: float}}, every pair; the unreachable pairs share one +inf object.
py::Ref distances_dict(const FloydWarshallDistances& r, const std::vector<py::Ref>& shown) {
  // One object serves every unreachable pair, which saves many floats when the graph falls into
  // several components.
  const py::Ref inf = py::checked(PyFloat_FromDouble(std::numeric_limits<double>::infinity()));
  py::Ref out = py::checked(PyDict_New());
  for (std::uint64_t i = 0; i < r.n; ++i) {
    py::Ref inner = py::checked(PyDict_New());
    // Runs over the full square, including the source itself, so each inner dict has n entries. A
    // graph without nodes gives an empty outer dict.
    for (std::uint64_t j = 0; j < r.n; ++j) {
      const double d = r.at(i, j);
      // Copying `inf` only adds a reference. The test matches positive infinity alone; other
      // distances get a float of their own.
      py::Ref value = d == std::numeric_limits<double>::infinity() ? inf : py::checked(PyFloat_FromDouble(d));
      set_item(inner.get(), shown[j].get(), value.get());
    }
    set_item(out.get(), shown[i].get(), inner.get());
  }
  return out;
}

// Shared path of both entry points. `Run` supplies the two parts that differ: its call operator
// runs the kernel on the store, and its convert method builds the Python result afterwards.
template <class Run>
py::Ref floyd_entry(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Run run) {
  py::Bound<2> a;
  py::bind(sig, args, nargs, kwnames, a);
  // Kept as a view without copying the text, so it depends on the caller's argument staying
  // referenced until this function returns.
  const std::string_view weight = a[1] != nullptr ? py::arg_str(a[1], "weight") : std::string_view("weight");
  auto prepare = [&](GraphRef& g) {
    // Refused while preparing, before a weighted store is requested or the kernel started.
    if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
    // Both captures are by value: the view and the stateless `run` are cheap to copy, and the
    // closure is called only after `prepare` has returned.
    return store_kernel(g.undirected_weighted_negative(weight),
                        [weight, run](const qvx_classes::Graph& s) { return run(s, weight); });
  };
  auto convert = [&](GraphRef& g, auto&& done) {
    // Comes before the conversion, so an unusable weight is raised before any part of the result
    // is built.
    raise_run_failure(g, unusable_report(*done.store, done.result.unusable, weight), false, weight, "");
    // Passes the store that was searched as well as the graph: the result's indices refer to that
    // store, while the display objects come from the graph.
    return run.convert(g, *done.store, done.result);
  };
  return run_weighted_entry(a[0], negative_weight_call(weight), prepare, convert);
}

// Has no state, so it can be copied freely into the kernel closure and used again for the
// conversion.
struct DistancesRun {
  FloydWarshallDistances operator()(const qvx_classes::Graph& s, std::string_view weight) const {
    return algo::floyd_warshall_kernel(s, weight);
  }
  py::Ref convert(const GraphRef& g, const qvx_classes::Graph& s, const FloydWarshallDistances& r) const {
    return distances_dict(r, shown_nodes(g, s, r.n));
  }
};

struct PredecessorsRun {
  FloydWarshallPredecessors operator()(const qvx_classes::Graph& s, std::string_view weight) const {
    return algo::floyd_warshall_predecessor_and_distance_kernel(s, weight);
  }
  // (predecessors, distances): a source's predecessor dict holds the targets that have one.
  py::Ref convert(const GraphRef& g, const qvx_classes::Graph& s, const FloydWarshallPredecessors& r) const {
    // Built once and used for both dicts, so a node is the same Python object wherever it appears
    // in the two results.
    const std::vector<py::Ref> shown = shown_nodes(g, s, r.n);
    py::Ref preds = py::checked(PyDict_New());
    for (std::uint64_t i = 0; i < r.n; ++i) {
      py::Ref inner = py::checked(PyDict_New());
      for (std::uint64_t j = 0; j < r.n; ++j) {
        const std::uint32_t p = r.pred_at(i, j);
        // The marker has to be tested before the range check below, since it is not a node index.
        // On a path a-b-c with both weights 1, source a gets b: a and c: b, and an unreachable
        // target gets no entry.
        if (p == algo::kNoFloydPredecessor) continue;
        if (p >= r.n) qvx::internal_failure("no entry found for key");
        set_item(inner.get(), shown[j].get(), shown[p].get());
      }
      // Set even when the inner dict is empty, so an isolated node still has its outer key.
      set_item(preds.get(), shown[i].get(), inner.get());
    }
    // The distances keep every pair, so an unreachable target is absent from the first dict but
    // present with infinity in the second.
    py::Ref dists = distances_dict(r, shown);
    return py::checked(PyTuple_Pack(2, preds.get(), dists.get()));
  }
};

PyObject* floyd_warshall(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // A function-local static is built on the first call and reused afterwards, so later calls do
  // not parse the parameter list again.
  static const py::Signature sig("floyd_warshall", {{"g", true}, {"weight", false}});
  return py::guarded_object(
      [&]() -> PyObject* { return floyd_entry(sig, args, nargs, kwnames, DistancesRun{}).release(); });
}

PyObject* floyd_warshall_predecessor_and_distance(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                  PyObject* kwnames) {
  static const py::Signature sig("floyd_warshall_predecessor_and_distance", {{"g", true}, {"weight", false}});
  // Differs from floyd_warshall only in the Run object, so argument handling and error order stay
  // the same for both.
  return py::guarded_object(
      [&]() -> PyObject* { return floyd_entry(sig, args, nargs, kwnames, PredecessorsRun{}).release(); });
}

PyMethodDef kFloydWarshallFunctions[] = {
    {"floyd_warshall", py::as_cfunction(&floyd_warshall), METH_FASTCALL | METH_KEYWORDS,
     "floyd_warshall(g, weight='weight')\n--\n\n"
     "Return Floyd-Warshall all-pairs shortest path distances."},
    {"floyd_warshall_predecessor_and_distance", py::as_cfunction(&floyd_warshall_predecessor_and_distance),
     METH_FASTCALL | METH_KEYWORDS,
     "floyd_warshall_predecessor_and_distance(g, weight='weight')\n--\n\n"
     "Return (predecessors, distances) of Floyd-Warshall all-pairs shortest paths."},
};

const FunctionTableRegistration kRegisterFloydWarshallFunctions(kFloydWarshallFunctions);

}  // namespace

}  // namespace qvx::python
