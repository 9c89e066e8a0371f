// Yes/no questions about the attributes of a Graph's or DiGraph's nodes and edges, asked by the
// package's Python layer before it picks a native path: whether anything carries attributes, whether
// some edge carries a name, whether a live edge dict holds the key None, whether every weight is an
// integer. Multigraphs answer None. Nothing in the graph changes and no live dict is made.
//
// The scans of the store push the graph's pending Python-side edits into it first and then read it
// with the interpreter lock released; the live dicts are read after, with the lock.

#include <Python.h>

#include <optional>
#include <string_view>

#include "algorithms/exports/text_exports.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/exports_common.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// Whether some dict of a mirror has an item.
template <class Mirror>
bool any_dict_nonempty(const Mirror& m) {
  bool hit = false;
  m.for_each([&](std::size_t, PyObject* d) { hit = hit || PyDict_GET_SIZE(d) > 0; });
  return hit;
}

// Whether some live edge dict contains `key` (its own containment; an error propagates).
template <class S>
bool some_edge_dict_contains(const S& s, PyObject* key) {
  for (const auto& [pos, d] : s.edge_dicts.held()) {
    const int hit = PySequence_Contains(d.get(), key);
    if (hit < 0) py::throw_already_set();
    if (hit == 1) return true;
  }
  return false;
}

template <class F>
bool released(F&& f) {
  py::ReleaseGil nogil;
  return f();
}

// Runs `scan(state)` for a Graph or a DiGraph; None for the other classes.
template <class Scan>
PyObject* simple_scan(GraphRef& g, Scan&& scan) {
  if (const PyGraph* s = g.graph_state()) return py_bool(scan(*s));
  if (const PyDiGraph* s = g.digraph_state()) return py_bool(scan(*s));
  Py_RETURN_NONE;
}

PyObject* graph_has_any_attrs(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("graph_has_any_attrs", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::NodesAndEdges);
    return simple_scan(g, [](const auto& s) {
      if (released([&] { return algo::any_node_attrs(s.inner) || algo::any_edge_attrs(s.inner); })) return true;
      return any_dict_nonempty(s.node_dicts) || any_dict_nonempty(s.edge_dicts);
    });
  });
}

PyObject* graph_has_any_edge_attrs(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("graph_has_any_edge_attrs", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    return simple_scan(g, [](const auto& s) {
      return released([&] { return algo::any_edge_attrs(s.inner); }) || any_dict_nonempty(s.edge_dicts);
    });
  });
}

PyObject* graph_has_edge_attr(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("graph_has_edge_attr", {{"g", true}, {"weight_attr", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view name = py::arg_str(a[1], "weight_attr");
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    return simple_scan(g, [&](const auto& s) {
      if (released([&] { return algo::any_edge_has_attr(s.inner, name); })) return true;
      if (s.edge_dicts.empty()) return false;
      const py::Ref key =
          py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
      return some_edge_dict_contains(s, key.get());
    });
  });
}

PyObject* graph_has_none_edge_attr_key(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("graph_has_none_edge_attr_key", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    // Stored maps are keyed by text: only the live dicts can hold None.
    GraphRef g = extract_graph_ref(a[0]);
    return simple_scan(g, [](const auto& s) { return some_edge_dict_contains(s, Py_None); });
  });
}

PyObject* graph_edge_weights_all_int(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("graph_edge_weights_all_int", {{"g", true}, {"weight_attr", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view name = py::arg_str(a[1], "weight_attr");
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    return simple_scan(g, [&](const auto& s) { return released([&] { return s.inner.edge_weights_all_int_cached(name); }); });
  });
}

PyMethodDef kAttrScanFunctions[] = {
    {"graph_has_edge_attr", py::as_cfunction(&graph_has_edge_attr), METH_FASTCALL | METH_KEYWORDS,
     "graph_has_edge_attr(g, weight_attr)\n--\n\nWhether some edge carries the name (None for multigraphs)."},
    {"graph_has_none_edge_attr_key", py::as_cfunction(&graph_has_none_edge_attr_key), METH_FASTCALL | METH_KEYWORDS,
     "graph_has_none_edge_attr_key(g)\n--\n\nWhether some live edge dict holds the key None (None for multigraphs)."},
    {"graph_has_any_attrs", py::as_cfunction(&graph_has_any_attrs), METH_FASTCALL | METH_KEYWORDS,
     "graph_has_any_attrs(g)\n--\n\nWhether some node or edge carries an attribute (None for multigraphs)."},
    {"graph_has_any_edge_attrs", py::as_cfunction(&graph_has_any_edge_attrs), METH_FASTCALL | METH_KEYWORDS,
     "graph_has_any_edge_attrs(g)\n--\n\nWhether some edge carries an attribute (None for multigraphs)."},
    {"graph_edge_weights_all_int", py::as_cfunction(&graph_edge_weights_all_int), METH_FASTCALL | METH_KEYWORDS,
     "graph_edge_weights_all_int(g, weight_attr)\n--\n\nWhether every present weight is an integer (None for "
     "multigraphs)."},
};
const FunctionTableRegistration kRegisterAttrScanFunctions(kAttrScanFunctions);

}  // namespace

}  // namespace qvx::python
