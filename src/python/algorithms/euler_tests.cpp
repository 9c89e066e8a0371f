// The Eulerian tests of the module: is_eulerian, has_eulerian_path and is_semieulerian.

#include <Python.h>

#include "algorithms/components/components.hpp"
#include "algorithms/components/strong.hpp"
#include "algorithms/euler/euler.hpp"
#include "python/algorithms/component_prechecks.hpp"
#include "python/algorithms/euler_entry.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace euler;

// Answers three yes-or-no questions about walks that use every edge once. Each entry gets its
// graph through `graph_arg`, which refuses a graph without nodes, and passes it to one of two
// tests that choose a method by graph class. The semi-Eulerian answer combines both tests: a path
// must exist and a circuit must not. Kernels run without the GIL, while steps that call back into
// Python keep it.
const py::Signature kIsEulerianSig("is_eulerian", {{"g", true}});
const py::Signature kHasPathSig("has_eulerian_path", {{"g", true}});
const py::Signature kSemiSig("is_semieulerian", {{"g", true}});

bool is_eulerian_test(GraphRef& g) {
  if (auto* s = g.graph_store()) {
    py::ReleaseGil nogil;
    return algo::is_eulerian_kernel(*s).value;
  }
  if (auto* s = g.digraph_store()) {
    py::ReleaseGil nogil;
    return algo::is_eulerian_directed(*s);
  }
  if (auto* s = g.multigraph_store()) {
    py::ReleaseGil nogil;
    return algo::multigraph_is_eulerian(*s);
  }
  // The last class left, so the store pointer is not tested. Every node needs equal out and in
  // degree, and the cheap degree scan comes before the component count.
  const auto& m = *g.multidigraph_store();
  for (const auto& [out_d, in_d] : algo::multidigraph_degrees(m))
    if (out_d != in_d) return false;
  // The strong count of the parallel-edge collapse, which records its own witness.
  const qvx_classes::DiGraph& d = *g.directed();
  py::ReleaseGil nogil;
  return algo::count_strongly_connected_components(d) == 1;
}

// Some node without any edge among two or more nodes, by the rows of the graph's simple picture.
bool has_isolated_among_many(const algo::IndexRowVectors& rows) {
  // A lone node without edges is not refused; the connectivity and degree tests decide that case.
  if (rows.size() < 2) return false;
  for (const auto& row : rows)
    if (row.empty()) return true;
  return false;
}

// The MultiGraph's odd degrees, read through the graph's own `degree` as the package reports it.
std::uint64_t python_odd_degrees(PyObject* graph) {
  // Runs Python code through the graph object's own `nodes` and `degree`, so the GIL must be held
  // throughout.
  py::Ref nodes_view = py::checked(PyObject_CallMethod(graph, "nodes", nullptr));
  py::Ref it = py::checked(PyObject_GetIter(nodes_view.get()));
  const std::vector<py::Ref> nodes = collect_py_iter(it.release());
  py::Ref degree = py::checked(PyObject_GetAttrString(graph, "degree"));
  std::uint64_t odd = 0;
  for (const py::Ref& n : nodes) {
    py::Ref d = py::checked(PyObject_GetItem(degree.get(), n.get()));
    const unsigned long long v = PyLong_AsUnsignedLongLong(d.get());
    // The conversion returns all ones on failure, which is also a possible value, so only a
    // pending Python error settles it.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
    // Adds the lowest bit: degrees 3, 2 and 1 add 1, 0 and 1, giving two odd nodes.
    odd += v & 1U;
  }
  return odd;
}

bool has_eulerian_path_test(GraphRef& g) {
  if (g.multidigraph_store() != nullptr)
    qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multidigraph type");
  if (auto* s = g.digraph_store()) {
    py::ReleaseGil nogil;
    return algo::has_eulerian_path_directed(*s);
  }
  if (auto* s = g.graph_store()) {
    const auto degrees = s->dense_degrees();
    // An isolated node beside others rules out a path before the kernel runs, matching the
    // multigraph branch below.
    if (degrees.size() >= 2)
      for (const std::uint64_t d : degrees)
        if (d == 0) return false;
    py::ReleaseGil nogil;
    return algo::has_eulerian_path_kernel(*s).value;
  }
  const auto& m = *g.multigraph_store();
  const auto rows = m.int_adj_rows();
  if (has_isolated_among_many(*rows)) return false;
  const std::uint64_t odd = python_odd_degrees(g.object());
  // An undirected walk over all edges has either no odd node, when it closes, or two, its ends.
  if (odd != 0 && odd != 2) return false;
  // Released only now, since the degree count above calls into Python.
  py::ReleaseGil nogil;
  return algo::multigraph_is_connected(*rows);
}

GraphRef graph_arg(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  GraphRef g = clustering::graph_of(sig, args, nargs, kwnames);
  refuse_null_graph(g);
  return g;
}

PyObject* py_bool(bool b) { return Py_NewRef(b ? Py_True : Py_False); }

PyObject* is_eulerian(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_arg(kIsEulerianSig, args, nargs, kwnames);
    return py_bool(is_eulerian_test(g));
  });
}

PyObject* has_eulerian_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_arg(kHasPathSig, args, nargs, kwnames);
    return py_bool(has_eulerian_path_test(g));
  });
}

PyObject* is_semieulerian(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_arg(kSemiSig, args, nargs, kwnames);
    // The path test goes first, so a directed multigraph raises its not-implemented error here
    // too, although the circuit test could handle it.
    if (!has_eulerian_path_test(g)) return py_bool(false);
    return py_bool(!is_eulerian_test(g));
  });
}

PyMethodDef kEulerTestFunctions[] = {
    {"is_eulerian", py::as_cfunction(&is_eulerian), METH_FASTCALL | METH_KEYWORDS,
     "is_eulerian(g)\n--\n\nWhether a closed walk uses every edge of g exactly once."},
    {"has_eulerian_path", py::as_cfunction(&has_eulerian_path), METH_FASTCALL | METH_KEYWORDS,
     "has_eulerian_path(g)\n--\n\nWhether an open or closed walk uses every edge of g exactly once."},
    {"is_semieulerian", py::as_cfunction(&is_semieulerian), METH_FASTCALL | METH_KEYWORDS,
     "is_semieulerian(g)\n--\n\nWhether g has an Eulerian path but no Eulerian circuit."},
};

const FunctionTableRegistration kRegisterEulerTests(kEulerTestFunctions);

}  // namespace

}  // namespace qvx::python
