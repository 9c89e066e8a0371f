// The A* entries: astar_path (the path as a list of node objects) and astar_path_length (the
// length as a float with, for a Graph or DiGraph, whether it is the exact integer length, and for
// a multigraph the path itself).
//
// Both push the graph's attribute edits into its store first and search a Graph or DiGraph store
// in place, a multigraph's least-weight projection built for the call. Without a heuristic the
// search runs with the interpreter lock released; with one it holds the lock for the whole search
// and calls heuristic(node, target) once for each node it newly reaches. Only astar_path offers
// `check_rows`; without it no trace is installed for the search, so a heuristic that runs another
// search of this family on the same thread and the outer call never see each other's traces.

#include <Python.h>

#include <memory>
#include <string>
#include <string_view>

#include "algorithms/shortest_paths/astar.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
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

// The caller's heuristic: heuristic(node object, target object) read as a float. Consulted with
// the interpreter lock held (the search holds it throughout); a failure leaves the search as the
// pending Python exception.
class PyHeuristic final : public qvx::algo::AstarHeuristic {
 public:
  PyHeuristic(const GraphRef& g, PyObject* fn, PyObject* target)
      : g_(g), fn_(py::Ref::borrow(fn)), target_(py::Ref::borrow(target)) {}
  double value(std::string_view key) override {
    py::Ref shown = g_.node_display(key);
    if (!shown) qvx::internal_failure("a reached node has a display object");
    PyObject* call_args[] = {shown.get(), target_.get()};
    PyObject* r = PyObject_Vectorcall(fn_.get(), call_args, 2, nullptr);
    if (r == nullptr) py::rethrow_python_error();
    const double v = PyFloat_AsDouble(r);
    Py_DECREF(r);
    if (v == -1.0 && PyErr_Occurred()) py::rethrow_python_error();
    return v;
  }

 private:
  const GraphRef& g_;
  py::Ref fn_;
  py::Ref target_;
};

struct AstarArgs {
  PyObject* heuristic = nullptr;  // null: none
  std::string_view weight = "weight";
  bool check_rows = false;
};

// The kernel of one call on the argument's weighted store; the Python heuristic, when there is
// one, is made here (it holds the graph reference of the call).
PairKernel astar_kernel_for(GraphRef& g, const std::string& sk, const std::string& tk, PyObject* target,
                            const AstarArgs& p) {
  std::shared_ptr<qvx::algo::AstarHeuristic> own;
  if (p.heuristic != nullptr) own = std::make_shared<PyHeuristic>(g, p.heuristic, target);
  auto search = [own](auto&& run) {
    if (!own) return run(qvx::algo::zero_heuristic());
    py::HoldGil held;
    return run(*own);
  };
  const std::string_view weight = p.weight;
  return weighted_pair_kernel(
      g, weight,
      [&sk, &tk, weight, search](const qvx_classes::Graph& s) {
        return search([&](qvx::algo::AstarHeuristic& h) { return qvx::algo::astar_kernel(s, sk, tk, weight, h); });
      },
      [&sk, &tk, weight, search](const qvx_classes::DiGraph& s) {
        return search(
            [&](qvx::algo::AstarHeuristic& h) { return qvx::algo::astar_kernel_directed(s, sk, tk, weight, h); });
      });
}

// The path found; otherwise the unusable edge's ValueError, or ValueError "No path between ...".
const std::vector<std::string>& astar_found(const GraphRef& g, const NamedPairOutcome& r, std::string_view weight,
                                            const std::string& sk, const std::string& tk) {
  if (!r.path && !r.unusable) qvx::throw_error(qvx::ErrorKind::Value, "No path between " + sk + " and " + tk + ".");
  return found_path(g, r, weight, std::string());
}

template <class Convert>
PyObject* astar_entry(PyObject* const* a, const AstarArgs& p, Convert&& convert) {
  PyObject* target = a[2];
  auto make = [&p, target](GraphRef& g, const std::string& sk, const std::string& tk) {
    return astar_kernel_for(g, sk, tk, target, p);
  };
  return run_pair_entry(a[0], a[1], a[2], WeightedCall{AttrSync::Edges, p.check_rows, p.weight, false}, true, make,
                        convert);
}

PyObject* astar_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("astar_path", {{"g", true},
                                                {"source", true},
                                                {"target", true},
                                                {"heuristic", false},
                                                {"weight", false},
                                                {"check_rows", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<6> a;
    py::bind(sig, args, nargs, kwnames, a);
    AstarArgs p;
    if (a[4] != nullptr) p.weight = py::arg_str(a[4], "weight");
    if (a[5] != nullptr) p.check_rows = py::arg_bool(a[5], "check_rows");
    if (a[3] != nullptr && a[3] != Py_None) p.heuristic = a[3];
    return astar_entry(a.slot, p, [&p](GraphRef& g, const std::string& sk, const std::string& tk, NamedPairOutcome r) {
      return path_objects(g, astar_found(g, r, p.weight, sk, tk));
    });
  });
}

PyObject* astar_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(
      "astar_path_length", {{"g", true}, {"source", true}, {"target", true}, {"heuristic", false}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(sig, args, nargs, kwnames, a);
    AstarArgs p;
    if (a[4] != nullptr) p.weight = py::arg_str(a[4], "weight");
    if (a[3] != nullptr && a[3] != Py_None) p.heuristic = a[3];
    return astar_entry(a.slot, p, [&p](GraphRef& g, const std::string& sk, const std::string& tk, NamedPairOutcome r) {
      const auto& keys = astar_found(g, r, p.weight, sk, tk);
      // A multigraph's marker is the path; a simple graph's tells whether the float is the exact
      // integer length (false once a weight is a float or a text, or past 2^53).
      py::Ref marker = g.is_multigraph() ? path_objects(g, keys) : py::Ref::borrow(r.length.float_is_exact() ? Py_True : Py_False);
      return py::checked(Py_BuildValue("(dN)", r.length.value, marker.release()));
    });
  });
}

PyMethodDef kAstarFunctions[] = {
    {"astar_path", py::as_cfunction(&astar_path), METH_FASTCALL | METH_KEYWORDS,
     "astar_path(g, source, target, heuristic=None, weight='weight', check_rows=False)\n--\n\n"
     "A least-weight path from source to target found by A* search."},
    {"astar_path_length", py::as_cfunction(&astar_path_length), METH_FASTCALL | METH_KEYWORDS,
     "astar_path_length(g, source, target, heuristic=None, weight='weight')\n--\n\n"
     "(length, marker) of a least-weight path found by A* search."},
};

const FunctionTableRegistration kRegisterAstarFunctions(kAstarFunctions);

}  // namespace

}  // namespace qvx::python
