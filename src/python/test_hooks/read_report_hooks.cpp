// A reader's report made from a description and converted as a reader converts it, for both
// kinds of store (the line readers themselves only make undirected reports).

#include <string>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/boundary.hpp"
#include "python/readwrite/read_report.hpp"
#include "readwrite/gexf.hpp"
#include "readwrite/graphml.hpp"
#include "readwrite/line_formats.hpp"
#include "python/test_hooks/test_hooks.hpp"
#include "runtime/compat_mode.hpp"
#include "runtime/value_text.hpp"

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
py::Ref convert(qvx::runtime::CompatibilityMode mode, PyObject* const* args, bool per_item) {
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
  if (per_item) return py_graph_from_read_report_per_item<S>(std::move(report));
  return py_graph_from_read_report<S>(std::move(report));
}

// read_report_graph(directed, mode, [(name, attrs)], [(u, v, attrs)], [warning], graph_attrs[, per_item])
PyObject* read_report_graph_hook(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 6 && nargs != 7)
      py::raise_type_error("read_report_graph(directed, mode, nodes, edges, warnings, graph_attrs[, per_item])");
    const auto mode = qvx::runtime::parse_compatibility_mode(text(args[1]));
    const bool per_item = nargs == 7 && PyObject_IsTrue(args[6]);
    if (PyObject_IsTrue(args[0])) return convert<PyDiGraph, qvx_classes::DiGraph>(mode, args, per_item).release();
    return convert<PyGraph, qvx_classes::Graph>(mode, args, per_item).release();
  });
}

// read_lines_per_item(kind, text, mode): the edge-list ("edgelist") or adjacency-list ("adjlist")
// reader's graph converted one node and one edge at a time, the reference for the batch conversion.
PyObject* read_lines_per_item_hook(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 3) py::raise_type_error("read_lines_per_item(kind, text, mode)");
    const std::string kind = text(args[0]);
    const std::string doc = text(args[1]);
    qvx::io::ReadWriteEngine engine(qvx::runtime::parse_compatibility_mode(text(args[2])));
    auto report = kind == "adjlist" ? qvx::io::read_adjlist_kernel(engine, doc) : qvx::io::read_edgelist_kernel(engine, doc);
    return py_graph_from_read_report_per_item<PyGraph>(std::move(report)).release();
  });
}

// read_xml_per_item(kind, text, mode): the GraphML ("graphml") or GEXF ("gexf") reader's graph, the
// class picked by the document's direction as the readers pick it, converted one node and one edge
// at a time from the store the reader filled.
PyObject* read_xml_per_item_hook(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 3) py::raise_type_error("read_xml_per_item(kind, text, mode)");
    const std::string kind = text(args[0]);
    const std::string doc = text(args[1]);
    qvx::io::ReadWriteEngine engine(qvx::runtime::parse_compatibility_mode(text(args[2])));
    const bool gexf = kind == "gexf";
    const bool directed = gexf ? [&] {
      const auto d = qvx::io::detect_gexf_directed(engine, doc);
      return d.declared && d.directed;
    }()
                               : [&] {
                                   const auto d = qvx::io::detect_graphml_directed(engine, doc);
                                   return d.declared && d.directed;
                                 }();
    if (directed) {
      auto report = gexf ? qvx::io::read_gexf_digraph_kernel(engine, doc) : qvx::io::read_graphml_digraph_kernel(engine, doc);
      return py_graph_from_read_report_per_item<PyDiGraph>(std::move(report)).release();
    }
    auto report = gexf ? qvx::io::read_gexf_kernel(engine, doc) : qvx::io::read_graphml_kernel(engine, doc);
    return py_graph_from_read_report_per_item<PyGraph>(std::move(report)).release();
  });
}

// parse_value_text(text, general): a value's text typed as the line readers type it, or with the
// general reading alone when `general` is true.
PyObject* parse_value_text_hook(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return py::guarded_object([&]() -> PyObject* {
    if (nargs != 2) py::raise_type_error("parse_value_text(text, general)");
    const std::string t = text(args[0]);
    const auto v = PyObject_IsTrue(args[1]) ? qvx::runtime::parse_value_text_general(t) : qvx::runtime::CgseValue::parse_text(t);
    return cgse_value_to_py(v).release();
  });
}

}  // namespace

QVX_TEST_HOOK("parse_value_text", parse_value_text_hook, METH_FASTCALL);
QVX_TEST_HOOK("read_report_graph", read_report_graph_hook, METH_FASTCALL);
QVX_TEST_HOOK("read_xml_per_item", read_xml_per_item_hook, METH_FASTCALL);
QVX_TEST_HOOK("read_lines_per_item", read_lines_per_item_hook, METH_FASTCALL);

}  // namespace qvx::python::test_hooks
