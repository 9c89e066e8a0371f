// The engine-free bulk edge-list readers: read_edgelist_simple (a file opened natively) and
// parse_edgelist_simple_text. They answer None for any text outside their form, having built
// nothing, so that the package layer takes its own path.

#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/py/types.hpp"
#include "python/readwrite/text_sources.hpp"
#include "python/registry.hpp"
#include "readwrite/edgelist_bulk.hpp"
#include "readwrite/text_lines.hpp"
#include "runtime/pool_split.hpp"
#include "runtime/interrupt.hpp"

namespace qvx::python {

namespace {

using qvx::io::BulkEdgelist;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;

// The parsed text as a strict Graph: str nodes under their canonical keys in order of first
// appearance, edges in line order; a weighted edge gets its dict, the others none until asked.
py::Ref bulk_graph(BulkEdgelist&& parsed) {
  auto state = std::make_unique<PyGraph>(qvx::runtime::RuntimePolicy(qvx::runtime::CompatibilityMode::strict));
  const std::size_t n = parsed.names.size();
  std::vector<std::string> keys;
  keys.reserve(n);
  state->node_key_map.reserve(n);
  // A pending signal ends the build: the new graph is dropped, nothing else has changed.
  qvx::runtime::InterruptTicker ticker;
  for (std::string_view name : parsed.names) {
    ticker.tick();
    std::string key = str_node_key(name);
    py::Ref obj = py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    state->node_key_map.try_emplace(key, std::move(obj));
    keys.push_back(std::move(key));
  }
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  edges.reserve(parsed.edges.size());
  bool weighted = false;
  for (const auto& e : parsed.edges) {
    AttrMap attrs;
    if (e.has_weight) {
      attrs.insert("weight", CgseValue::from_float(e.weight));
      weighted = true;
    }
    edges.emplace_back(e.u, e.v, std::move(attrs));
  }
  // The names were interned, so the keys are distinct: the fresh fill may take them as they are.
  state->inner.extend_fresh_index_edges_unrecorded(std::move(keys), std::move(edges));
  if (weighted) {
    py::Ref weight = py::checked(PyUnicode_InternFromString("weight"));
    for (const auto& e : parsed.edges) {
      ticker.tick();
      if (!e.has_weight) continue;
      const std::optional<std::size_t> pos = state->inner.edge_position_dense(e.u, e.v);
      if (!pos) continue;
      py::Ref d = state->edge_dicts.get(*pos);
      if (!d) {
        d = new_edge_attr_dict(state->edge_attr_watch);
        state->edge_dicts.put(*pos, d.get());
      }
      py::Ref w = py::checked(PyFloat_FromDouble(e.weight));
      if (PyDict_SetItem(d.get(), weight.get(), w.get()) != 0) throw py::ErrorAlreadySet();
    }
  }
  return new_binding_object(py::type_object(BindingClass<PyGraph>::id), std::move(state));
}

PyObject* build_simple_edgelist_graph(std::string_view text, std::string_view mode_text) {
  const std::optional<qvx::io::BulkMode> mode = qvx::io::bulk_mode(mode_text);
  if (!mode) Py_RETURN_NONE;
  const std::size_t k = qvx::io::bulk_chunk_count(text.size(), qvx::runtime::pool_thread_count());
  std::optional<BulkEdgelist> parsed = qvx::io::parse_edgelist_bulk(text, *mode, k);
  if (!parsed) Py_RETURN_NONE;
  return bulk_graph(std::move(*parsed)).release();
}

const py::Signature kReadSimpleSig("read_edgelist_simple", {{"path", true}, {"mode", true}});
const py::Signature kParseSimpleSig("parse_edgelist_simple_text", {{"content", true}, {"mode", true}});

PyObject* read_edgelist_simple(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kReadSimpleSig, args, nargs, kwnames, a);
    const std::string_view path = py::arg_str(a[0], "path");
    const std::string_view mode = py::arg_str(a[1], "mode");
    // A FIFO or a device would never end: only a regular file is read.
    const std::optional<std::string> text = read_regular_file(path);
    if (!text || qvx::io::check_utf8(*text)) Py_RETURN_NONE;
    return build_simple_edgelist_graph(*text, mode);
  });
}

PyObject* parse_edgelist_simple_text(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kParseSimpleSig, args, nargs, kwnames, a);
    const std::string_view content = py::arg_str(a[0], "content");
    const std::string_view mode = py::arg_str(a[1], "mode");
    return build_simple_edgelist_graph(content, mode);
  });
}

#define QVX_FN(name, fn, doc) {name, py::as_cfunction(fn), METH_FASTCALL | METH_KEYWORDS, doc}

PyMethodDef g_defs[] = {
    QVX_FN("read_edgelist_simple", &read_edgelist_simple,
           "Read a plain edge-list file into a Graph of str nodes, or None outside that form."),
    QVX_FN("parse_edgelist_simple_text", &parse_edgelist_simple_text,
           "Parse plain edge-list text into a Graph of str nodes, or None outside that form."),
};

#undef QVX_FN

const FunctionTableRegistration g_registration(g_defs);

}  // namespace

}  // namespace qvx::python
