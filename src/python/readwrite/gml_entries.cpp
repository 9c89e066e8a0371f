// The GML entry points: read_gml, write_gml and the two integer fast paths, which answer False for
// a graph outside their shape so that the package layer takes its own path.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/readwrite/read_report.hpp"
#include "python/readwrite/text_sources.hpp"
#include "python/readwrite/writer_args.hpp"
#include "python/registry.hpp"
#include "readwrite/gml.hpp"
#include "runtime/compat_mode.hpp"
#include "runtime/float_text.hpp"

namespace qvx::python {

namespace {

using qvx::io::ReadWriteEngine;
using qvx::runtime::AttrMap;

const py::Signature kReadGmlSig("read_gml", {{"path", true}, {"label", false}, {"destringizer", false}, {"mode", false}});

// Reads the source into memory once, then passes over that text twice: first to learn whether it
// is directed, then with the kernel for that kind. Parsing runs without the GIL; building the
// Python graph from the report needs it again.
PyObject* read_gml(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kReadGmlSig, args, nargs, kwnames, a);
    // Three cases are kept apart: an omitted label stays "label", None becomes nullopt, and a
    // string is taken as given. The check below lets through just the omitted argument and the
    // literal "label", so label=None and label="id" are both refused.
    std::optional<std::string_view> label = "label";
    if (a[1] != nullptr) label = a[1] == Py_None ? std::nullopt : std::optional(py::arg_str(a[1], "label"));
    std::optional<std::string_view> mode;
    if (a[3] != nullptr && a[3] != Py_None) mode = py::arg_str(a[3], "mode");
    // A destringizer passes only when omitted or None. The refusal comes before the source is
    // read, so a file object is not consumed by a call that cannot succeed.
    if (label != std::optional<std::string_view>("label") || (a[2] != nullptr && a[2] != Py_None))
      qvx::throw_error(qvx::ErrorKind::GraphNotImplemented,
                       "quorvex currently only supports default parameters for read_gml");
    const std::string text = read_source_text(a[0]);
    ReadWriteEngine engine(qvx::runtime::parse_compatibility_mode(mode));
    const std::string_view view(text);
    const bool directed = py::without_gil([&] { return qvx::io::detect_gml_directed(engine, view); });
    if (directed) {
      auto report = py::without_gil([&] { return qvx::io::read_gml_digraph_kernel(engine, view); });
      return py_graph_from_read_report<PyDiGraph>(std::move(report)).release();
    }
    auto report = py::without_gil([&] { return qvx::io::read_gml_graph_kernel(engine, view); });
    return py_graph_from_read_report<PyGraph>(std::move(report)).release();
  });
}

// A graph whose attribute dict was never created has a null pointer here, which counts as no
// attributes.
AttrMap graph_attr_map(PyObject* d) { return d != nullptr ? py_dict_to_attr_map(d) : AttrMap(); }

const py::Signature kWriteGmlSig("write_gml", {{"g", true}, {"path", true}});

// The whole document is built in memory before the sink is touched, so a graph that cannot be
// serialised leaves the target as it was. The inner block also ends the graph reference before the
// sink is written.
PyObject* write_gml(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kWriteGmlSig, args, nargs, kwnames, a);
    std::string text;
    {
      {
        // The probe lives in its own block so that it is gone before the synced reference is
        // taken, and a multigraph is refused before any edits are pushed into a store.
        GraphRef probe = extract_graph_ref(a[0]);
        refuse_multigraph(probe, "write_gml");
      }
      // The kernel reads the store only: pending edits of live dicts go in first.
      GraphRef g = extract_synced_graph_ref(a[0], AttrSync::NodesAndEdges);
      ReadWriteEngine engine(qvx::runtime::CompatibilityMode::hardened);
      // A null graph_store() means the graph is directed, since multigraphs were refused above.
      // The attributes are converted to a C++ map while the GIL is still held, because the kernel
      // runs without it.
      if (const auto* store = g.graph_store()) {
        const AttrMap attrs = graph_attr_map(g.graph_state()->graph_attrs.get());
        text = py::without_gil([&] { return qvx::io::write_gml_graph_kernel(engine, *store, attrs); });
      } else {
        const AttrMap attrs = graph_attr_map(g.digraph_state()->graph_attrs.get());
        text = py::without_gil([&] { return qvx::io::write_gml_digraph_kernel(engine, *g.digraph_store(), attrs); });
      }
    }
    write_sink_bytes(a[1], text);
    Py_RETURN_NONE;
  });
}

// PyDict_GET_SIZE does no type check, so d must be null or a real dict.
bool dict_nonempty(PyObject* d) { return d != nullptr && PyDict_GET_SIZE(d) != 0; }

// Every node's display object is exactly an int equal to its integer name.
bool nodes_are_plain_ints(const PyGraph& s) {
  // For example, the name "7" shown as the int 7 passes, while a bool or float display object
  // fails the exact type check. One failing node rejects the whole graph; a graph without nodes
  // passes.
  for (std::string_view name : s.inner.node_table().live_names()) {
    const std::optional<std::int64_t> v = qvx::runtime::parse_int64_text(name);
    if (!v) return false;
    py::Ref obj = s.py_node_key(name);
    if (!PyLong_CheckExact(obj.get())) return false;
    int overflow = 0;
    // Out of range, this returns -1 and sets overflow without raising. So 2**63 is caught by the
    // overflow test, and a plain -1 with no pending error is an ordinary value to compare.
    const long long got = PyLong_AsLongLongAndOverflow(obj.get(), &overflow);
    if (got == -1 && PyErr_Occurred()) throw py::ErrorAlreadySet();
    if (overflow != 0 || got != *v) return false;
  }
  return true;
}

const py::Signature kIntNoattrSig("write_gml_rdz_int_noattr", {{"g", true}, {"path", true}});
const py::Signature kIntEdgeAttrsSig("write_gml_rdz_int_edge_attrs", {{"g", true}, {"path", true}});

// Each test that fails answers False before the sink is touched, so the caller can still write the
// same target another way. The cheap tests come first and the per-edge and per-node scans last.
PyObject* write_gml_rdz_int_noattr(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kIntNoattrSig, args, nargs, kwnames, a);
    std::string text;
    {
      GraphRef g = extract_graph_ref(a[0]);
      if (g.kind() != GraphKind::Graph) Py_RETURN_FALSE;
      PyGraph& s = *g.graph_state();
      if (dict_nonempty(s.graph_attrs.get())) Py_RETURN_FALSE;
      // Has to come before edges_dirty is read and the stored attributes are scanned, as edits
      // still held by the watch may bear on both.
      s.drain_edge_attr_watch();
      if (!s.node_dicts.empty() || s.edges_dirty.load()) Py_RETURN_FALSE;
      // An edge with an attribute map that is present but empty still counts as attribute-free.
      for (const auto& e : s.inner.edges_ordered())
        if (e.attrs != nullptr && !e.attrs->empty()) Py_RETURN_FALSE;
      if (!nodes_are_plain_ints(s)) Py_RETURN_FALSE;
      ReadWriteEngine engine(qvx::runtime::CompatibilityMode::hardened);
      text = qvx::io::write_gml_int_noattr_kernel(engine, s.inner);
    }
    write_sink_bytes(a[1], text);
    Py_RETURN_TRUE;
  });
}

// Same contract as the attribute-free writer, but stored edge attributes are allowed and the
// kernel decides whether it can write them.
PyObject* write_gml_rdz_int_edge_attrs(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kIntEdgeAttrsSig, args, nargs, kwnames, a);
    std::string text;
    {
      GraphRef g = extract_graph_ref(a[0]);
      if (g.kind() != GraphKind::Graph) Py_RETURN_FALSE;
      PyGraph& s = *g.graph_state();
      // Nothing is synced on this path, so live node or edge dicts are declined outright: the
      // kernel reads the store and would not see edits made in them.
      if (dict_nonempty(s.graph_attrs.get()) || !s.node_dicts.empty() || !s.edge_dicts.empty()) Py_RETURN_FALSE;
      if (!nodes_are_plain_ints(s)) Py_RETURN_FALSE;
      ReadWriteEngine engine(qvx::runtime::CompatibilityMode::hardened);
      // Only the kernel sits inside the try: its refusal becomes False, while an error from
      // writing the sink still reaches the caller as an exception.
      try {
        text = qvx::io::write_gml_int_edge_attrs_kernel(engine, s.inner);
      } catch (const qvx::io::ReadWriteError&) {
        Py_RETURN_FALSE;
      }
    }
    write_sink_bytes(a[1], text);
    Py_RETURN_TRUE;
  });
}

// The flags must match the entry points' four-parameter form (self, args, nargs, kwnames); the
// cast hides a mismatch from the compiler.
#define QVX_FN(name, fn, doc) {name, py::as_cfunction(fn), METH_FASTCALL | METH_KEYWORDS, doc}

// CPython function objects keep a pointer to their PyMethodDef, so the table needs static storage.
PyMethodDef g_defs[] = {
    QVX_FN("read_gml", &read_gml, "Read a GML document into a new Graph, or a DiGraph when it says directed 1."),
    QVX_FN("write_gml", &write_gml, "Write a Graph or DiGraph as a GML document to a path or file object."),
    QVX_FN("write_gml_rdz_int_noattr", &write_gml_rdz_int_noattr,
           "Write an attribute-free Graph of int nodes as GML (ids by position); False outside that shape."),
    QVX_FN("write_gml_rdz_int_edge_attrs", &write_gml_rdz_int_edge_attrs,
           "Write a Graph of int nodes with scalar edge attributes as GML; False outside that shape."),
};

#undef QVX_FN

const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
