// The GraphML entry points: read_graphml, write_graphml and write_graphml_string_rust. The writers
// push the graph's pending attribute edits into its store first, since the kernels read the store only.

#include <Python.h>

#include <optional>
#include <string>
#include <utility>

#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/readwrite/text_sources.hpp"
#include "python/readwrite/xml_entry.hpp"
#include "python/registry.hpp"
#include "readwrite/graphml.hpp"

namespace qvx::python {

namespace {

using qvx::io::ReadWriteEngine;
using qvx::runtime::AttrMap;

// Mode is optional, so its slot may be null when it reaches run_xml_reader.
const py::Signature kReadGraphmlSig("read_graphml", {{"path", true}, {"mode", false}});

// Supplies just the three GraphML-specific steps, the direction test and the undirected and
// directed readers; the control flow between them belongs to run_xml_reader.
PyObject* read_graphml(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kReadGraphmlSig, args, nargs, kwnames, a);
    return run_xml_reader(a[0], a[1], qvx::io::detect_graphml_directed, qvx::io::read_graphml_staged,
                          qvx::io::read_graphml_digraph_staged);
  });
}

const py::Signature kWriteGraphmlSig("write_graphml", {{"g", true}, {"path", true}});

PyObject* write_graphml(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kWriteGraphmlSig, args, nargs, kwnames, a);
    // Declared outside the block so that the text outlives the graph reference, which is released
    // before the sink is written.
    std::string text;
    {
      GraphRef g = xml_writer_graph(a[0], "write_graphml");
      const AttrMap attrs = xml_graph_attr_map(g);
      // Writer recoveries always apply, whatever the caller's mode.
      ReadWriteEngine engine(qvx::runtime::CompatibilityMode::hardened);
      // A null graph_store() is taken to mean a directed graph, and digraph_store() is then
      // dereferenced unchecked. This relies on xml_writer_graph returning one of those two kinds.
      if (const auto* store = g.graph_store())
        text = py::without_gil([&] { return qvx::io::write_graphml_dispatch(engine, *store, attrs); });
      else
        text = py::without_gil([&] { return qvx::io::write_graphml_dispatch(engine, *g.digraph_store(), attrs); });
    }
    // Reached only once serialisation has succeeded, so a refused graph leaves the sink untouched.
    write_sink_text(a[1], text);
    Py_RETURN_NONE;
  });
}

// The order here fixes the slot numbers used below: prettyprint is a[1] and edge_id_from_attribute
// is a[4]. A new option also needs a larger Bound.
const py::Signature kWriteGraphmlStringSig("write_graphml_string_rust", {{"g", true},
                                                                        {"prettyprint", false},
                                                                        {"infer_numeric_types", false},
                                                                        {"named_key_ids", false},
                                                                        {"edge_id_from_attribute", false}});

PyObject* write_graphml_string_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kWriteGraphmlStringSig, args, nargs, kwnames, a);
    // An omitted option has a null slot and keeps the default set by GraphmlStringOptions.
    qvx::io::GraphmlStringOptions opt;
    if (a[1] != nullptr) opt.prettyprint = py::arg_bool(a[1], "prettyprint");
    if (a[2] != nullptr) opt.infer_numeric_types = py::arg_bool(a[2], "infer_numeric_types");
    if (a[3] != nullptr) opt.named_key_ids = py::arg_bool(a[3], "named_key_ids");
    // Here None means the same as omitting the option, whereas for the three flags above None is
    // passed on to arg_bool. The text is copied into opt, so the kernel does not depend on the
    // Python string's buffer.
    if (a[4] != nullptr && a[4] != Py_None) opt.edge_id_from_attribute = std::string(py::arg_str(a[4], "edge_id_from_attribute"));
    std::string text;
    {
      GraphRef g = xml_writer_graph(a[0], "write_graphml_string_rust");
      // Converted to a C++ map while the GIL is held, since the undirected kernel call below runs
      // without it.
      const AttrMap attrs = xml_graph_attr_map(g);
      if (const auto* store = g.graph_store())
        text = py::without_gil([&] { return qvx::io::write_graphml_string_kernel(*store, attrs, opt); });
      else
        text = qvx::io::write_graphml_string_kernel(*g.digraph_store(), attrs, opt);
    }
    // The length is passed explicitly, so a NUL byte would not cut the text short. The bytes are
    // decoded as UTF-8, and a decoding error is raised to the caller.
    return py::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))).release();
  });
}

#define QVX_FN(name, fn, doc) {name, py::as_cfunction(fn), METH_FASTCALL | METH_KEYWORDS, doc}

// Entries that begin with a name(...) line followed by "--" give CPython a text signature, which
// it strips from __doc__; the last two have a plain docstring only.
PyMethodDef g_defs[] = {
    QVX_FN("read_graphml", &read_graphml,
           "read_graphml(path, mode=None)\n--\n\nRead a GraphML document into a new Graph, or a DiGraph when its edges "
           "are directed."),
    QVX_FN("write_graphml", &write_graphml, "Write a Graph or DiGraph as a GraphML document to a path or file object."),
    QVX_FN("write_graphml_string_rust", &write_graphml_string_rust,
           "A Graph or DiGraph as GraphML text, with key ids, types, edge ids and layout by option."),
};

#undef QVX_FN

// Constructed during static initialisation, and the only thing here that hands the table over for
// registration.
const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
