#pragma once
// What the XML entry points share: the writers' graph argument and graph attributes, and the
// readers' run (source, mode, direction pre-pass, kernel, report as a new Graph or DiGraph).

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
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/readwrite/read_report.hpp"
#include "python/readwrite/text_sources.hpp"
#include "python/readwrite/writer_args.hpp"
#include "readwrite/engine.hpp"
#include "runtime/compat_mode.hpp"

namespace qvx::python {

// The graph argument: multigraphs refused before anything is converted, then synced (the kernels
// read the store only) and borrowed.
inline GraphRef xml_writer_graph(PyObject* g, const char* function) {
  {
    GraphRef probe = extract_graph_ref(g);
    refuse_multigraph(probe, function);
  }
  return extract_synced_graph_ref(g, AttrSync::NodesAndEdges);
}

inline qvx::runtime::AttrMap xml_graph_attr_map(const GraphRef& g) {
  PyObject* d = g.graph_state() != nullptr ? g.graph_state()->graph_attrs.get() : g.digraph_state()->graph_attrs.get();
  return d != nullptr ? py_dict_to_attr_map(d) : qvx::runtime::AttrMap();
}

// The source is read before the mode is looked at, so a missing file reports first. The pre-pass
// and the kernel run without the lock on one engine; the direction picks the class.
template <class Detect, class GraphKernel, class DiGraphKernel>
PyObject* run_xml_reader(PyObject* path, PyObject* mode, Detect detect, GraphKernel graph_kernel,
                         DiGraphKernel digraph_kernel) {
  std::optional<std::string_view> mode_text;
  if (mode != nullptr && mode != Py_None) mode_text = py::arg_str(mode, "mode");
  const std::string text = read_source_text(path);
  qvx::io::ReadWriteEngine engine(qvx::runtime::parse_compatibility_mode(mode_text));
  const std::string_view doc(text);
  const auto dir = py::without_gil([&] { return detect(engine, doc); });
  if (dir.declared && dir.directed) {
    auto report = py::without_gil([&] { return digraph_kernel(engine, doc); });
    return py_graph_from_read_report<PyDiGraph>(std::move(report)).release();
  }
  auto report = py::without_gil([&] { return graph_kernel(engine, doc); });
  return py_graph_from_read_report<PyGraph>(std::move(report)).release();
}

}  // namespace qvx::python
