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
#include "python/py/atomic_tuples.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/ref.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "python/views/edge_tuples.hpp"
#include "runtime/detail/prefetch.hpp"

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
// The items are looked up first (the lookups may run Python code; the walk runs none), then each
// row is walked with the next ones' cells loaded ahead: rows lie apart in memory.
std::vector<std::uint64_t> nbunch_slots(PyGraph& s, const std::vector<py::Ref>& items) {
  const auto& table = s.inner.node_table();
  std::vector<std::uint64_t> slots;
  slots.reserve(items.size());
  for (const py::Ref& item : items) {
    const std::optional<std::uint64_t> dense = s.node_index_cached(item.get());
    if (!dense) continue;
    if (const std::optional<std::uint64_t> slot = table.slot_at(*dense)) slots.push_back(*slot);
  }
  return slots;
}

// The walk over the slots nbunch_slots gave.
template <class Emit>
void walk_nbunch_slots(PyGraph& s, const std::vector<std::uint64_t>& slots, Emit&& emit) {
  const auto& table = s.inner.node_table();
  const auto& rows = s.inner.adj_indices();
  const qvx_classes::RowPositions* at = s.inner.row_positions();
  std::vector<char> walked(table.slot_count(), 0);
  constexpr std::size_t kHeadAhead = 8, kCellsAhead = 4;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (i + kHeadAhead < slots.size()) qvx::runtime::detail::prefetch_line(&rows[slots[i + kHeadAhead]]);
    if (i + kCellsAhead < slots.size()) {
      const std::uint64_t ahead = slots[i + kCellsAhead];
      qvx::runtime::detail::prefetch_line(rows[ahead].data());
      if (at != nullptr) qvx::runtime::detail::prefetch_line(at->positions.data() + at->offsets[ahead]);
    }
    const std::uint64_t slot = slots[i];
    const auto& row = rows[slot];
    const std::uint32_t* pos_at = at != nullptr ? at->row(slot).data() : nullptr;
    for (std::size_t k = 0; k < row.size(); ++k) {
      const std::uint64_t w = row[k];
      if (walked[w]) continue;
      std::size_t pos;
      if (pos_at != nullptr) {
        pos = pos_at[k];
      } else {
        const std::optional<std::size_t> p = s.inner.edge_position_slots(slot, w);
        if (!p) qvx::internal_failure("row entries are edges of the store");
        pos = *p;
      }
      emit(slot, w, pos);
    }
    walked[slot] = 1;
  }
}

template <class Emit>
void walk_nbunch(PyGraph& s, const std::vector<py::Ref>& items, Emit&& emit) {
  walk_nbunch_slots(s, nbunch_slots(s, items), emit);
}

enum class DataForm { None, Dicts, Attr };

// How `data` asks for the third item: exactly a bool or exactly a str; anything else: no answer.
std::optional<DataForm> data_form(PyObject* data) {
  if (Py_IS_TYPE(data, &PyBool_Type)) return data == Py_True ? DataForm::Dicts : DataForm::None;
  if (PyUnicode_CheckExact(data)) return DataForm::Attr;
  return std::nullopt;
}

// One walked entry: the endpoints' slots and the edge's store position.
struct WalkedEdge {
  std::uint64_t u, w;
  std::size_t pos;
};

// The endpoints' display objects by slot: from the node-objects tuple (by dense position) when the
// walk meets about every node, else made for the slots the walk meets.
class SlotObjects {
 public:
  SlotObjects(PyGraph& s, std::size_t walked) : s_(s) {
    const auto& table = s.inner.node_table();
    if (walked >= table.live_count()) {
      tuple_ = s.node_objects_tuple();
      dense_ = table.slot_dense_map();
      if (static_cast<std::uint64_t>(PyTuple_GET_SIZE(tuple_.get())) != table.live_count())
        qvx::internal_failure("the node-keys tuple lists every node");
    } else {
      made_.resize(table.slot_count());
    }
  }
  PyObject* at(std::uint64_t slot) {
    if (tuple_) {
      const std::uint64_t d = dense_index(slot);
      if (d >= static_cast<std::uint64_t>(PyTuple_GET_SIZE(tuple_.get()))) qvx::internal_failure("index out of bounds");
      return PyTuple_GET_ITEM(tuple_.get(), static_cast<Py_ssize_t>(d));
    }
    if (!made_[slot]) made_[slot] = s_.py_node_key(*s_.inner.node_table().name_in_slot(slot));
    return made_[slot].get();
  }
  // Hints for at(slot) some edges ahead (the tuple's cell, then its object).
  void prefetch_cell(std::uint64_t slot) const noexcept {
    if (!tuple_) return;
    const std::uint64_t d = dense_index(slot);
    if (d < static_cast<std::uint64_t>(PyTuple_GET_SIZE(tuple_.get())))
      qvx::runtime::detail::prefetch_line(&PyTuple_GET_ITEM(tuple_.get(), static_cast<Py_ssize_t>(d)));
  }
  void prefetch_object(std::uint64_t slot) const noexcept {
    if (!tuple_) return;
    const std::uint64_t d = dense_index(slot);
    if (d < static_cast<std::uint64_t>(PyTuple_GET_SIZE(tuple_.get())))
      qvx::runtime::detail::prefetch_line(PyTuple_GET_ITEM(tuple_.get(), static_cast<Py_ssize_t>(d)));
  }

 private:
  std::uint64_t dense_index(std::uint64_t slot) const noexcept {
    return dense_ ? (slot < dense_->size() ? (*dense_)[slot] : qvx_classes::kNoSlot) : slot;
  }
  PyGraph& s_;
  py::Ref tuple_;
  std::optional<std::vector<std::uint64_t>> dense_;
  std::vector<py::Ref> made_;
};

// The walk is taken first (no Python object made), so the list is sized once, the dicts handed out
// are marked in one step where they are all of them, and each tuple is built in place with what
// its items read loaded some edges ahead.
py::Ref nbunch_triples(PyGraph& s, const std::vector<py::Ref>& items, DataForm form, PyObject* name, PyObject* dflt) {
  const std::vector<std::uint64_t> slots = nbunch_slots(s, items);
  // At most the named rows' entries.
  std::size_t bound = 0;
  for (const std::uint64_t slot : slots) bound += s.inner.adj_indices()[slot].size();
  std::vector<WalkedEdge> walk;
  walk.reserve(bound);
  walk_nbunch_slots(s, slots,
                    [&](std::uint64_t u, std::uint64_t w, std::size_t pos) { walk.push_back({u, w, pos}); });
  std::string_view text;
  if (form == DataForm::Attr) text = py::arg_str(name, "data");
  if (form == DataForm::Dicts && !walk.empty()) {
    // Every dict that goes out counts as written from now on.
    const std::size_t m = s.inner.edge_count();
    std::vector<char> out_already(m, 0);
    std::vector<std::size_t> first;
    first.reserve(walk.size());
    for (const WalkedEdge& e : walk) {
      if (e.pos >= m) qvx::internal_failure("edge position within the store");
      if (!out_already[e.pos]) {
        out_already[e.pos] = 1;
        first.push_back(e.pos);
      }
    }
    if (first.size() == m)
      s.mark_all_edges_dirty();
    else
      for (const std::size_t pos : first) s.mark_edge_dirty_at(pos);
    s.edge_dicts.reserve(m);
  }
  SlotObjects objs(s, walk.size());
  const auto count = static_cast<Py_ssize_t>(walk.size());
  py::Ref out = py::checked(PyList_New(count));
  // The far endpoints and the dicts lie in random order: the tuple cells (or mirror cells) first,
  // then the objects they name, as the edge views load them.
  const views::EdgeValueAhead<PyGraph> value_ahead{s, form == DataForm::Attr};
  const std::size_t n = walk.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + views::kCellsAhead < n) {
      const WalkedEdge& g = walk[i + views::kCellsAhead];
      objs.prefetch_cell(g.w);
      if (form != DataForm::None) value_ahead(g.pos, 0);
    }
    if (i + views::kObjectsAhead < n) {
      const WalkedEdge& g = walk[i + views::kObjectsAhead];
      objs.prefetch_object(g.w);
      if (form != DataForm::None) value_ahead(g.pos, 1);
    }
    if (form == DataForm::Attr && i + views::kLastAhead < n) value_ahead(walk[i + views::kLastAhead].pos, 2);
    const WalkedEdge& e = walk[i];
    py::Ref third;
    switch (form) {
      case DataForm::None:
        third = py::Ref::borrow(Py_None);
        break;
      case DataForm::Dicts:
        third = s.materialize_edge_at(e.pos);
        break;
      case DataForm::Attr:
        third = edge_value_at(s, e.pos, name, text);
        if (!third) third = py::Ref::borrow(dflt);
        break;
    }
    PyObject* t = PyTuple_New(3);
    if (t == nullptr) py::throw_already_set();
    PyTuple_SET_ITEM(t, 0, Py_NewRef(objs.at(e.u)));
    PyTuple_SET_ITEM(t, 1, Py_NewRef(objs.at(e.w)));
    PyTuple_SET_ITEM(t, 2, third.release());
    py::untrack_if_atomic(t);
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), t);
  }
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
