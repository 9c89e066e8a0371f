// A reader's report made from a description and converted as a reader converts it, for both
// kinds of store (the line readers themselves only make undirected reports).

#include <string>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/py/boundary.hpp"
#include "python/readwrite/read_report.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/compat_mode.hpp"

namespace qvx::python::test_hooks {
namespace {

std::string text(PyObject* o) {
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(o, &n);
  if (s == nullptr) py::throw_already_set();
  return std::string(s, static_cast<std::size_t>(n));
}

// [(name, value text), ...] with each value typed as the edge-list reader types it.
qvx::runtime::AttrMap attrs_of(PyObject* seq) {
  qvx::runtime::AttrMap m;
  for (const py::Ref& kv : items_of(seq)) {
    auto pair = items_of(kv.get());
    if (pair.size() != 2) py::raise_type_error("expected (name, value text)");
    m.insert(text(pair[0].get()), qvx::runtime::CgseValue::parse_text(text(pair[1].get())));
  }
  return m;
}

template <class S, class Store>
py::Ref convert(qvx::runtime::CompatibilityMode mode, PyObject* const* args) {
  qvx::io::ReadReport<Store> report{Store(mode), attrs_of(args[5]), {}};
  for (const py::Ref& n : items_of(args[2])) {
    auto parts = items_of(n.get());
    report.store.add_node(text(parts.at(0).get()), attrs_of(parts.at(1).get()));
  }
  for (const py::Ref& e : items_of(args[3])) {
    auto parts = items_of(e.get());
    report.store.add_edge(text(parts.at(0).get()), text(parts.at(1).get()), attrs_of(parts.at(2).get()));
  }
  for (const py::Ref& w : items_of(args[4])) report.warnings.push_back(text(w.get()));
  qvx::runtime::RuntimePolicy policy(mode);
  policy.record_decision(qvx::runtime::RecordText::fixed("reader"), 0.04, false, {});
  report.store.set_runtime_policy(std::move(policy));
  return py_graph_from_read_report<S>(std::move(report));
}

// read_report_graph(directed, mode, [(name, attrs)], [(u, v, attrs)], [warning], graph_attrs)
PyObject* read_report_graph_hook(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 6) py::raise_type_error("read_report_graph(directed, mode, nodes, edges, warnings, graph_attrs)");
    const auto mode = qvx::runtime::parse_compatibility_mode(text(args[1]));
    if (PyObject_IsTrue(args[0])) return convert<PyDiGraph, qvx_classes::DiGraph>(mode, args).release();
    return convert<PyGraph, qvx_classes::Graph>(mode, args).release();
  });
}

}  // namespace

QVX_TEST_HOOK("read_report_graph", read_report_graph_hook, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
