// The edge-triple exports of simple graphs: the whole edge list with the live edge dicts, the edges
// at the nodes of an nbunch in the order of `G.edges(nbunch, data=...)` (and their count, made
// without Python objects), and the adjacency with attribute dicts for the conversion routine that
// rebuilds a graph elsewhere. Each answers None for what it does not serve.
// The results are built with the cyclic collector paused (py::GcPause): one container per entry.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "python/algorithms/exports_live.hpp"
#include "python/classes/common/simple_dict_of_dicts.hpp"
#include "python/classes/common/simple_out_rows.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/ref.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

void append(PyObject* list, PyObject* item) {
  if (PyList_Append(list, item) < 0) py::throw_already_set();
}

py::Ref triple(PyObject* u, PyObject* v, PyObject* third) { return py::checked(PyTuple_Pack(3, u, v, third)); }

// ---- to_edgelist_simple ----

// The store's edge order: a Graph's edges once each, from the endpoint first in node order (a
// self-loop once); a DiGraph's by source, in successor-row order.
template <class S>
py::Ref edge_list(S& s) {
  constexpr bool undirected = std::is_same_v<S, PyGraph>;
  const std::vector<py::Ref> objs = node_objects_by_slot(s);
  py::Ref out = py::checked(PyList_New(0));
  std::vector<char> walked(objs.size(), 0);
  std::optional<std::uint64_t> previous;
  walk_out_rows(
      s.inner,
      [&](std::uint64_t slot) {
        if (previous) walked[*previous] = 1;
        previous = slot;
      },
      [&](std::uint64_t u, std::uint64_t v, std::size_t pos) {
        if (undirected && walked[v]) return;
        const py::Ref d = s.materialize_edge_at(pos);
        append(out.get(), triple(objs[u].get(), objs[v].get(), d.get()).get());
      });
  // The dicts went out to the caller, who may write into them.
  if (s.inner.edge_count() > 0) s.mark_mirror_dirty();
  return out;
}

PyObject* to_edgelist_simple(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("to_edgelist_simple", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    py::Ref out;
    bool busy = false;
    auto serve = [&](auto& s) { out = edge_list(s); };
    if (!run_exclusive_if<PyGraph>(a[0], busy, serve) && !busy) run_exclusive_if<PyDiGraph>(a[0], busy, serve);
    if (!out) Py_RETURN_NONE;
    return out.release();
  });
}

// ---- edges at an nbunch ----

// The nbunch walk of a Graph: for each item that names a node, in the given order, its row entries
// to nodes whose rows were not walked yet; a node is marked walked after its own row, so its
// self-loop comes once and a node named twice emits again what goes to nodes not walked since.
template <class Emit>
void walk_nbunch(PyGraph& s, const std::vector<py::Ref>& items, Emit&& emit) {
  const auto& table = s.inner.node_table();
  const auto& rows = s.inner.adj_indices();
  const qvx_classes::RowPositions* at = s.inner.row_positions();
  std::vector<char> walked(table.slot_count(), 0);
  for (const py::Ref& item : items) {
    const std::optional<std::uint64_t> dense = s.node_index_cached(item.get());
    if (!dense) continue;
    const std::optional<std::uint64_t> slot = table.slot_at(*dense);
    if (!slot) continue;
    const auto& row = rows[*slot];
    for (std::size_t k = 0; k < row.size(); ++k) {
      const std::uint64_t w = row[k];
      if (walked[w]) continue;
      std::size_t pos;
      if (at != nullptr) {
        pos = at->row(*slot)[k];
      } else {
        const std::optional<std::size_t> p = s.inner.edge_position_slots(*slot, w);
        if (!p) qvx::internal_failure("row entries are edges of the store");
        pos = *p;
      }
      emit(*slot, w, pos);
    }
    walked[*slot] = 1;
  }
}

enum class DataForm { None, Dicts, Attr };

// How `data` asks for the third item: exactly a bool or exactly a str; anything else: no answer.
std::optional<DataForm> data_form(PyObject* data) {
  if (Py_IS_TYPE(data, &PyBool_Type)) return data == Py_True ? DataForm::Dicts : DataForm::None;
  if (PyUnicode_CheckExact(data)) return DataForm::Attr;
  return std::nullopt;
}

py::Ref nbunch_triples(PyGraph& s, const std::vector<py::Ref>& items, DataForm form, PyObject* name, PyObject* dflt) {
  const auto& table = s.inner.node_table();
  std::vector<py::Ref> objs(table.slot_count());
  auto obj = [&](std::uint64_t slot) -> PyObject* {
    if (!objs[slot]) objs[slot] = s.py_node_key(*table.name_in_slot(slot));
    return objs[slot].get();
  };
  std::string_view text;
  if (form == DataForm::Attr) text = py::arg_str(name, "data");
  py::Ref out = py::checked(PyList_New(0));
  walk_nbunch(s, items, [&](std::uint64_t u, std::uint64_t w, std::size_t pos) {
    py::Ref third;
    switch (form) {
      case DataForm::None:
        third = py::Ref::borrow(Py_None);
        break;
      case DataForm::Dicts:
        third = s.materialize_edge_at(pos);
        s.mark_edge_dirty_at(pos);
        break;
      case DataForm::Attr:
        third = edge_value_at(s, pos, name, text);
        if (!third) third = py::Ref::borrow(dflt);
        break;
    }
    append(out.get(), triple(obj(u), obj(w), third.get()).get());
  });
  return out;
}

PyObject* edges_nbunch_data(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("edges_nbunch_data",
                                 {{"g", true}, {"nbunch", true}, {"data", true}, {"default", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    const std::vector<py::Ref> items = py::arg_sequence_items(a[1], "nbunch");
    PyObject* dflt = a[3] != nullptr ? a[3] : Py_None;
    const std::optional<DataForm> form = data_form(a[2]);
    if (!form) Py_RETURN_NONE;
    py::Ref out;
    bool busy = false;
    run_exclusive_if<PyGraph>(a[0], busy, [&](PyGraph& s) { out = nbunch_triples(s, items, *form, a[2], dflt); });
    if (!out) Py_RETURN_NONE;
    return out.release();
  });
}

PyObject* edges_nbunch_count(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("edges_nbunch_count", {{"g", true}, {"nbunch", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::vector<py::Ref> items = py::arg_sequence_items(a[1], "nbunch");
    GraphRef g = extract_graph_ref(a[0]);
    PyGraph* s = g.graph_state();
    if (s == nullptr) Py_RETURN_NONE;
    std::uint64_t count = 0;
    walk_nbunch(*s, items, [&](std::uint64_t, std::uint64_t, std::size_t) { ++count; });
    return PyLong_FromUnsignedLongLong(count);
  });
}

// ---- adjacency with attribute dicts ----

// [(node, [(neighbour, dict)])] in node and row order. The dict is the live one where it is out,
// else a new one of the stored map; edges without attributes share one empty dict. Nothing in the
// graph changes.
template <class S>
py::Ref adjacency_with_dicts(S& s) {
  const std::vector<py::Ref> objs = node_objects_by_slot(s);
  const py::Ref empty = py::checked(PyDict_New());
  const auto& edges = s.inner.edge_store();
  py::Ref out = py::checked(PyList_New(0));
  py::Ref row;
  walk_out_rows(
      s.inner,
      [&](std::uint64_t slot) {
        row = py::checked(PyList_New(0));
        const py::Ref pair = py::checked(PyTuple_Pack(2, objs[slot].get(), row.get()));
        append(out.get(), pair.get());
      },
      [&](std::uint64_t, std::uint64_t v, std::size_t pos) {
        py::Ref d;
        if (PyObject* live = s.edge_dicts.at(pos))
          d = py::Ref::borrow(live);
        else if (const auto& stored = edges.at_position(pos).second; !stored.empty())
          d = attr_map_to_py_dict(stored, &s.attr_key_names);
        else
          d = empty;
        const py::Ref pair = py::checked(PyTuple_Pack(2, objs[v].get(), d.get()));
        append(row.get(), pair.get());
      });
  return out;
}

PyObject* qvx_to_rdz_adjacency(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("qvx_to_rdz_adjacency", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    GraphRef g = extract_graph_ref(a[0]);
    if (PyGraph* s = g.graph_state()) return adjacency_with_dicts(*s).release();
    if (PyDiGraph* s = g.digraph_state()) return adjacency_with_dicts(*s).release();
    Py_RETURN_NONE;
  });
}

PyMethodDef kTripleExportFunctions[] = {
    {"to_edgelist_simple", py::as_cfunction(&to_edgelist_simple), METH_FASTCALL | METH_KEYWORDS,
     "to_edgelist_simple(g)\n--\n\n[(u, v, live edge dict)] in edge order (None for other graphs or one in use)."},
    {"edges_nbunch_data", py::as_cfunction(&edges_nbunch_data), METH_FASTCALL | METH_KEYWORDS,
     "edges_nbunch_data(g, nbunch, data, default=None)\n--\n\n"
     "The triples of G.edges(nbunch, data=data, default=default) for a Graph (None otherwise)."},
    {"edges_nbunch_count", py::as_cfunction(&edges_nbunch_count), METH_FASTCALL | METH_KEYWORDS,
     "edges_nbunch_count(g, nbunch)\n--\n\nThe number of triples edges_nbunch_data gives (None but for a Graph)."},
    {"qvx_to_rdz_adjacency", py::as_cfunction(&qvx_to_rdz_adjacency), METH_FASTCALL | METH_KEYWORDS,
     "qvx_to_rdz_adjacency(g)\n--\n\n[(node, [(neighbour, attr dict)])] (None for multigraphs)."},
};
const FunctionTableRegistration kRegisterTripleExportFunctions(kTripleExportFunctions);

}  // namespace

}  // namespace qvx::python
