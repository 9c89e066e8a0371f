// dispersion_full_rust(g, alpha, b, c) -> {u: {v: float}} for every node and tie, and
// dispersion_node_rust(g, u, alpha, b, c) -> {v: float} for one node (None when u is no node), on
// the graph's undirected view (a directed or multi graph through its undirected simple
// projection). The kernels run without the interpreter lock.

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "algorithms/centrality/dispersion.hpp"
#include "classes/graph_store.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/dense_display.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Computes dispersion scores on the graph's undirected view and returns them as dicts keyed by
// node objects. Both entries convert the three numbers first, then resolve the graph, and run the
// kernel on plain C++ values with the lock released. The kernels answer in dense indices, which a
// DenseDisplay built after the lock is back turns into node objects. ties_dict makes the {v:
// value} dict for one node; the full form nests one of these per node.
struct Params {
  double alpha, b, c;
};

// Converts in the order alpha, b, c, so when several are bad the error names the first of them.
// The plain doubles can then be read without the lock.
Params params_of(PyObject* alpha, PyObject* b, PyObject* c) {
  Params p{};
  p.alpha = py::arg_f64(alpha, "alpha");
  p.b = py::arg_f64(b, "b");
  p.c = py::arg_f64(c, "c");
  return p;
}

// Each tie is a dense index and a value, and the index must come from the graph that shown was
// built from. An empty list gives an empty dict.
py::Ref ties_dict(const DenseDisplay& shown, const std::vector<algo::DispersionTie>& ties) {
  py::Ref out = py::checked(PyDict_New());
  for (const auto& [v, value] : ties) {
    py::Ref x = py::checked(PyFloat_FromDouble(value));
    // PyDict_SetItem takes references of its own, so x may be dropped at the end of the turn. It
    // hashes the node object, which can fail in Python code; the throw then releases the partly
    // filled dict through out.
    if (PyDict_SetItem(out.get(), shown.at(v), x.get()) < 0) py::throw_already_set();
  }
  return out;
}

PyObject* dispersion_full_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("dispersion_full_rust", {{"g", true}, {"alpha", true}, {"b", true}, {"c", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const Params p = params_of(a[1], a[2], a[3]);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& u = g.undirected();
    std::vector<std::vector<algo::DispersionTie>> found;
    {
      // u is taken before the lock is dropped, and found is declared outside the block because the
      // dicts are built from it once the lock is back.
      py::ReleaseGil unlocked;
      found = algo::dispersion_full_kernel(u, p.alpha, p.b, p.c);
    }
    const DenseDisplay shown(g);
    // Position i in found is used as the index of node i, so the two lengths must agree before any
    // list is attached to a node.
    if (shown.size() != found.size()) qvx::internal_failure("one tie list per node");
    // One dict is made per node besides the outer one, 1001 for 1000 nodes, and that many new
    // containers would set off collector passes during the build.
    py::GcPause pause;
    py::Ref out = py::checked(PyDict_New());
    for (std::size_t i = 0; i < found.size(); ++i) {
      // A node without ties still gets its entry, an empty dict, so the result has a key for every
      // node.
      py::Ref inner = ties_dict(shown, found[i]);
      if (PyDict_SetItem(out.get(), shown.at(i), inner.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

PyObject* dispersion_node_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("dispersion_node_rust",
                                 {{"g", true}, {"u", true}, {"alpha", true}, {"b", true}, {"c", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(sig, args, nargs, kwnames, a);
    const Params p = params_of(a[2], a[3], a[4]);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& u = g.undirected();
    // The key is read from the Python object while the lock is held; the kernel then sees only a
    // C++ string.
    const std::string key = node_key_to_string(a[1]);
    std::optional<std::vector<algo::DispersionTie>> found;
    {
      py::ReleaseGil unlocked;
      found = algo::dispersion_node_kernel(u, key, p.alpha, p.b, p.c);
    }
    // An empty optional means u names no node and becomes None. A node that exists but has no ties
    // gives an empty dict instead.
    if (!found) Py_RETURN_NONE;
    const DenseDisplay shown(g);
    return ties_dict(shown, *found).release();
  });
}

PyMethodDef kDispersionFunctions[] = {
    {"dispersion_full_rust", py::as_cfunction(&dispersion_full_rust), METH_FASTCALL | METH_KEYWORDS,
     "dispersion_full_rust(g, alpha, b, c)\n--\n\nThe dispersion of every tie, {u: {v: value}}."},
    {"dispersion_node_rust", py::as_cfunction(&dispersion_node_rust), METH_FASTCALL | METH_KEYWORDS,
     "dispersion_node_rust(g, u, alpha, b, c)\n--\n\nThe dispersion of u's ties, {v: value}, or None."},
};

// Hands the table over during static initialisation, so a new entry needs only a row above.
const FunctionTableRegistration kRegisterDispersionFunctions(kDispersionFunctions);

}  // namespace

}  // namespace qvx::python
