// The nested-dict and record exports of Graph and DiGraph: dict-of-dicts (the graph's own live
// edge dicts, served from the shared-row snapshot), dict-of-lists, and the node and edge records of
// the JSON graph formats (copies, so the graph's dicts never change). Multigraphs answer None.
// The results are built with the cyclic collector paused (py::GcPause): one container per entry.

#include <Python.h>

#include <cstdint>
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
#include "python/py/gc_pause.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// PyDict_SetItem takes its own references to key and value, so callers' Refs may drop theirs
// later. A failure, such as a key whose hash raises, becomes a C++ exception, which lets the walk
// callbacks below return nothing.
void set_item(PyObject* d, PyObject* k, PyObject* v) {
  if (PyDict_SetItem(d, k, v) < 0) py::throw_already_set();
}
void append(PyObject* list, PyObject* item) {
  if (PyList_Append(list, item) < 0) py::throw_already_set();
}

// ---- dict of dicts ----

enum class Snapshot { Copied, Shared };

// The snapshot's outer dict (shared) or a copy of its rows, when `g` is a Graph or a DiGraph that
// can be held exclusively now; empty otherwise.
py::Ref served_snapshot(PyObject* g, Snapshot how) {
  py::Ref out;
  auto serve = [&](auto& s) {
    DictOfDictsCache& c = current_simple_dict_of_dicts(s);
    // Shared hands out the dict the cache itself keeps; Copied gives a separate outer dict and
    // rows, which a caller may edit without disturbing the snapshot.
    out = how == Snapshot::Shared ? c.outer_dict() : c.copied_outer_dict();
  };
  bool busy = false;
  if (run_exclusive_if<PyGraph>(g, busy, serve)) return out;
  run_exclusive_if<PyDiGraph>(g, busy, serve);
  return out;
}

// Without the snapshot and without changing the graph: converted copies stand in for the live
// dicts not made yet.
template <class S>
py::Ref read_only_dict_of_dicts(S& s) {
  const std::vector<py::Ref> objs = node_objects_by_slot(s);
  py::Ref outer = py::checked(PyDict_New());
  // Holds the row being filled. The first callback replaces it before that row's members arrive;
  // the earlier row lives on through the reference `outer` took.
  py::Ref row;
  walk_out_rows(
      s.inner,
      [&](std::uint64_t slot) {
        row = py::checked(PyDict_New());
        // The row goes in while still empty and is filled in place, so a node without members
        // keeps an empty dict.
        set_item(outer.get(), objs[slot].get(), row.get());
      },
      [&](std::uint64_t, std::uint64_t member, std::size_t pos) {
        // An edge whose dict is out contributes that very dict; a converted one is not kept by the
        // graph, so edits to it stay in the result.
        set_item(row.get(), objs[member].get(), edge_dict_read_only(s, pos).get());
      });
  return outer;
}


// Despite the name it takes a DiGraph too, giving its out-rows. The snapshot is tried first, and
// the read-only build covers a graph that is borrowed at the moment. A multigraph matches neither
// state and gets None.
PyObject* to_dict_of_dicts_undirected(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("to_dict_of_dicts_undirected", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    if (py::Ref out = served_snapshot(a[0], Snapshot::Copied)) return out.release();
    GraphRef g = extract_graph_ref(a[0]);
    if (PyGraph* s = g.graph_state()) return read_only_dict_of_dicts(*s).release();
    if (PyDiGraph* s = g.digraph_state()) return read_only_dict_of_dicts(*s).release();
    Py_RETURN_NONE;
  });
}

PyObject* adjacency_dict_shared(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("adjacency_dict_shared", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    // This is the snapshot's own dict, so callers have to treat the outer dict and its rows as
    // read-only: while the snapshot is kept, a change there shows up in the next caller's answer.
    if (py::Ref out = served_snapshot(a[0], Snapshot::Shared)) return out.release();
    Py_RETURN_NONE;
  });
}

// ---- dict of lists ----

template <class S>
py::Ref dict_of_lists(const S& s) {
  const std::vector<py::Ref> objs = node_objects_by_slot(s);
  py::Ref outer = py::checked(PyDict_New());
  py::Ref list;
  walk_out_rows(
      s.inner,
      [&](std::uint64_t slot) {
        list = py::checked(PyList_New(0));
        set_item(outer.get(), objs[slot].get(), list.get());
      },
      [&](std::uint64_t, std::uint64_t member, std::size_t) { append(list.get(), objs[member].get()); });
  return outer;
}

PyObject* to_dict_of_lists_undirected(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("to_dict_of_lists_undirected", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    GraphRef g = extract_graph_ref(a[0]);
    if (const PyGraph* s = g.graph_state()) return dict_of_lists(*s).release();
    if (const PyDiGraph* s = g.digraph_state()) return dict_of_lists(*s).release();
    Py_RETURN_NONE;
  });
}

// ---- JSON graph records ----

// A record: the copied attributes with `field` set to `value` (an existing key keeps its place).
void put_field(PyObject* record, PyObject* field, PyObject* value) { set_item(record, field, value); }

// arg_str runs for its check alone and its text is dropped; the str object itself becomes the key
// in the records.
py::Ref field_name(PyObject* o, const char* param) {
  py::arg_str(o, param);
  return py::Ref::borrow(o);
}

template <class S>
py::Ref node_records(S& s, const std::vector<py::Ref>& objs, PyObject* field) {
  py::Ref nodes = py::checked(PyList_New(0));
  const auto& table = s.inner.node_table();
  // objs.size() counts slots, not nodes. Slots that are not live are passed over, so with only
  // slots 0 and 2 live, slot 2 gives the record at index 1.
  for (std::uint64_t slot = 0; slot < objs.size(); ++slot) {
    if (!table.is_live(slot)) continue;
    py::Ref rec = node_record_base(s, slot);
    // Written after the copy so that the node wins over an attribute of the same name: node "a"
    // with {"id": 7} and field "id" gives {"id": "a"}.
    put_field(rec.get(), field, objs[slot].get());
    append(nodes.get(), rec.get());
  }
  return nodes;
}

// The two lists are parallel: adjacency[i] holds the neighbour records of nodes[i]. This relies on
// walk_out_rows opening a row for each live slot in the ascending order node_records uses.
template <class S>
PyObject* adjacency_records(S& s, PyObject* id_field) {
  const std::vector<py::Ref> objs = node_objects_by_slot(s);
  py::Ref nodes = node_records(s, objs, id_field);
  py::Ref adjacency = py::checked(PyList_New(0));
  py::Ref list;
  walk_out_rows(
      s.inner,
      [&](std::uint64_t) {
        list = py::checked(PyList_New(0));
        append(adjacency.get(), list.get());
      },
      [&](std::uint64_t, std::uint64_t member, std::size_t pos) {
        // The record is copied per visit, so an undirected edge met from both ends yields two
        // separate dicts, each naming the other end.
        py::Ref rec = edge_record_base(s, pos);
        put_field(rec.get(), id_field, objs[member].get());
        append(list.get(), rec.get());
      });
  return py::checked(PyTuple_Pack(2, nodes.get(), adjacency.get())).release();
}

template <class S>
PyObject* link_records(S& s, PyObject* name, PyObject* source, PyObject* target) {
  const std::vector<py::Ref> objs = node_objects_by_slot(s);
  py::Ref nodes = node_records(s, objs, name);
  py::Ref edges = py::checked(PyList_New(0));
  // An undirected edge once, from its endpoint first in node order; a self-loop once, as a node
  // is marked done only after its own row.
  std::vector<char> done(objs.size(), 0);
  // The slot of the row in progress. have_walked is needed because 0 is a valid slot and can't
  // stand for "no row yet".
  std::uint64_t walked = 0;
  bool have_walked = false;
  walk_out_rows(
      s.inner,
      [&](std::uint64_t slot) {
        // The previous row is marked when the next one opens. With undirected edges 0-1 and 1-1,
        // row 0 emits (0, 1); row 1 then finds done[0] set and skips (1, 0), while done[1] is
        // still 0, so (1, 1) is emitted.
        if (have_walked) done[walked] = 1;
        walked = slot;
        have_walked = true;
      },
      [&](std::uint64_t u, std::uint64_t v, std::size_t pos) {
        // Directed edges skip this test: u to v and v to u are two edges, and both are kept.
        if constexpr (std::is_same_v<S, PyGraph>)
          if (done[v]) return;
        py::Ref rec = edge_record_base(s, pos);
        // Both fields overwrite edge attributes of the same name. Target is written last, so if
        // the two field names are equal, the target end is what remains.
        put_field(rec.get(), source, objs[u].get());
        put_field(rec.get(), target, objs[v].get());
        append(edges.get(), rec.get());
      });
  return py::checked(PyTuple_Pack(2, nodes.get(), edges.get())).release();
}

PyObject* adjacency_data_simple(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("adjacency_data_simple", {{"g", true}, {"id_", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    py::Ref id_field = field_name(a[1], "id_");
    GraphRef g = extract_graph_ref(a[0]);
    if (PyGraph* s = g.graph_state()) return adjacency_records(*s, id_field.get());
    if (PyDiGraph* s = g.digraph_state()) return adjacency_records(*s, id_field.get());
    Py_RETURN_NONE;
  });
}

PyObject* node_link_data_simple(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("node_link_data_simple",
                                 {{"g", true}, {"name", true}, {"source", true}, {"target", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    py::GcPause pause;
    py::Ref name = field_name(a[1], "name");
    py::Ref source = field_name(a[2], "source");
    py::Ref target = field_name(a[3], "target");
    GraphRef g = extract_graph_ref(a[0]);
    if (PyGraph* s = g.graph_state()) return link_records(*s, name.get(), source.get(), target.get());
    if (PyDiGraph* s = g.digraph_state()) return link_records(*s, name.get(), source.get(), target.get());
    Py_RETURN_NONE;
  });
}

// The table has no closing null entry, so code that walks it has to know its length.
PyMethodDef kDictExportFunctions[] = {
    {"to_dict_of_dicts_undirected", py::as_cfunction(&to_dict_of_dicts_undirected), METH_FASTCALL | METH_KEYWORDS,
     "to_dict_of_dicts_undirected(g)\n--\n\n{node: {neighbour: live edge dict}} (None for multigraphs)."},
    {"adjacency_dict_shared", py::as_cfunction(&adjacency_dict_shared), METH_FASTCALL | METH_KEYWORDS,
     "adjacency_dict_shared(g)\n--\n\nThe graph's shared {node: {neighbour: live edge dict}}, kept until it "
     "changes (None for multigraphs, other objects and a graph in use)."},
    {"to_dict_of_lists_undirected", py::as_cfunction(&to_dict_of_lists_undirected), METH_FASTCALL | METH_KEYWORDS,
     "to_dict_of_lists_undirected(g)\n--\n\n{node: [neighbours]} (None for multigraphs)."},
    {"adjacency_data_simple", py::as_cfunction(&adjacency_data_simple), METH_FASTCALL | METH_KEYWORDS,
     "adjacency_data_simple(g, id_)\n--\n\n(node records, adjacency records) (None for multigraphs)."},
    {"node_link_data_simple", py::as_cfunction(&node_link_data_simple), METH_FASTCALL | METH_KEYWORDS,
     "node_link_data_simple(g, name, source, target)\n--\n\n(node records, edge records) (None for multigraphs)."},
};
// Constructed during static initialisation, after the table above it, which has static storage and
// so stays valid for the registry.
const FunctionTableRegistration kRegisterDictExportFunctions(kDictExportFunctions);

}  // namespace

}  // namespace qvx::python
