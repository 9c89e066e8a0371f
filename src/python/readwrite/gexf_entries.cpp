// The GEXF entry points: read_gexf, write_gexf and write_gexf_string_rust. The writers push the
// graph's pending attribute edits into its store first, since the kernel reads the store only.

#include <Python.h>

#include <string>

#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/readwrite/text_sources.hpp"
#include "python/readwrite/xml_entry.hpp"
#include "python/registry.hpp"
#include "readwrite/gexf.hpp"

namespace qvx::python {

namespace {

const py::Signature kReadGexfSig("read_gexf", {{"path", true}, {"mode", false}});

PyObject* read_gexf(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kReadGexfSig, args, nargs, kwnames, a);
    return run_xml_reader(a[0], a[1], qvx::io::detect_gexf_directed, qvx::io::read_gexf_staged,
                          qvx::io::read_gexf_digraph_staged);
  });
}

// Both writers name write_gexf in their refusal: they are one writer.
std::string gexf_text(PyObject* obj) {
  GraphRef g = xml_writer_graph(obj, "write_gexf");
  const qvx::runtime::AttrMap attrs = xml_graph_attr_map(g);
  // Writer recoveries always apply, whatever the caller's mode.
  qvx::io::ReadWriteEngine engine(qvx::runtime::CompatibilityMode::hardened);
  if (const auto* store = g.graph_store())
    return py::without_gil([&] { return qvx::io::write_gexf_kernel(engine, *store, attrs); });
  return py::without_gil([&] { return qvx::io::write_gexf_kernel(engine, *g.digraph_store(), attrs); });
}

const py::Signature kWriteGexfSig("write_gexf", {{"g", true}, {"path", true}});

PyObject* write_gexf(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kWriteGexfSig, args, nargs, kwnames, a);
    // Serialised before the sink is touched: a refused graph leaves it as it was.
    const std::string text = gexf_text(a[0]);
    write_sink_text(a[1], text);
    Py_RETURN_NONE;
  });
}

const py::Signature kWriteGexfStringSig("write_gexf_string_rust", {{"g", true}});

PyObject* write_gexf_string_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kWriteGexfStringSig, args, nargs, kwnames, a);
    const std::string text = gexf_text(a[0]);
    return py::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))).release();
  });
}

#define QVX_FN(name, fn, doc) {name, py::as_cfunction(fn), METH_FASTCALL | METH_KEYWORDS, doc}

PyMethodDef g_defs[] = {
    QVX_FN("read_gexf", &read_gexf,
           "read_gexf(path, mode=None)\n--\n\nRead a GEXF document into a new Graph, or a DiGraph when its edges are "
           "directed."),
    QVX_FN("write_gexf", &write_gexf,
           "write_gexf(g, path)\n--\n\nWrite a Graph or DiGraph as a GEXF document to a path or file object."),
    QVX_FN("write_gexf_string_rust", &write_gexf_string_rust,
           "write_gexf_string_rust(g)\n--\n\nA Graph or DiGraph as GEXF text."),
};

#undef QVX_FN

const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
