// DiGraphGuardedEdgeListIter and DiGraphGuardedEdgeStreamIter: the fail-fast iterators over a
// DiGraph's edges that the package's Python layer asks for (the list iterator serves a MultiDiGraph
// too, as MultiDiGraphGuardedEdgeListIter). The list iterator indexes the caller's
// sequence lazily, the stream iterator walks the store's successor rows by dense position and makes
// one (u, v) pair per step; both stop for good once either counter moved.

#include <new>

#include "classes/row_table.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/graph_classes.hpp"
#include "python/py/args.hpp"
#include "python/py/borrow.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/types.hpp"
#include "python/views/graph_views.hpp"

namespace qvx::python::views {

namespace {

// What both classes hold: the graph, its counters when made and the iterator's own borrow flag.
struct GuardHead {
  // An owned reference taken in alloc and dropped by the dealloc functions, so the counters can
  // still be read however long the iterator lives.
  PyObject_HEAD PyObject* graph;
  std::uint64_t expected_nodes_seq;
  std::uint64_t expected_edges_seq;
  py::BorrowFlag borrow;
};

// Compares for inequality on the two sequence counters only; the node and edge counts that
// GraphCounters also carries play no part, so an edit that leaves the counts equal still shows if
// it moved a counter.
bool moved(const GuardHead* h, const GraphCounters& c) {
  return c.nodes_seq != h->expected_nodes_seq || c.edges_seq != h->expected_edges_seq;
}

struct ListIterObject {
  // Must stay the first member: self_iter casts either object straight to GuardHead.
  GuardHead head;
  PyObject* items;
  Py_ssize_t cursor;
  // Measured once at creation; a cursor equal to it is the ended state.
  Py_ssize_t length;
};

struct StreamIterObject {
  GuardHead head;
  PyObject* node_tuple;
  // Dense position of the source whose row is being read; row equal to row_end is the ended state,
  // and pos is the next index within that row.
  std::uint64_t row;
  std::uint64_t pos;
  std::uint64_t row_end;
};

template <class T>
T* raw(PyObject* o) {
  return reinterpret_cast<T*>(o);
}

// tp_alloc hands back zeroed memory, so the fields that the caller has not set yet are null and
// the dealloc functions can already run on the object.
template <class T>
T* alloc(py::ClassId id, PyObject* graph, const GraphCounters& c) {
  PyTypeObject* tp = py::type_object(id);
  PyObject* o = tp->tp_alloc(tp, 0);
  if (o == nullptr) py::throw_already_set();
  T* it = raw<T>(o);
  // No constructor has run on that memory, so the flag is built in place; the dealloc functions
  // call its destructor by hand to match.
  new (&it->head.borrow) py::BorrowFlag();
  it->head.graph = Py_NewRef(graph);
  it->head.expected_nodes_seq = c.nodes_seq;
  it->head.expected_edges_seq = c.edges_seq;
  return it;
}

PyObject* self_iter(PyObject* self) {
  return py::guarded_object([&] {
    py::SharedBorrow b(raw<GuardHead>(self)->borrow);
    return Py_NewRef(self);
  });
}

PyObject* list_next(PyObject* self) {
  return py::guarded_object([&]() -> PyObject* {
    ListIterObject* it = raw<ListIterObject>(self);
    py::ExclusiveBorrow b(it->head.borrow);
    // Tested before the counters, so a finished iterator keeps ending quietly even if the graph
    // changes afterwards.
    if (it->cursor >= it->length) return nullptr;
    if (moved(&it->head, read_graph_counters(it->head.graph))) {
      // Moved to the end before raising, so the error comes once and later steps just stop.
      it->cursor = it->length;
      raise_changed(true);
    }
    PyObject* item = PySequence_GetItem(it->items, it->cursor);
    if (item == nullptr) py::throw_already_set();
    // Advances only after a successful fetch; a failed one leaves the cursor on the same item.
    ++it->cursor;
    return item;
  });
}

void list_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  ListIterObject* it = raw<ListIterObject>(self);
  Py_CLEAR(it->head.graph);
  Py_CLEAR(it->items);
  it->head.borrow.~BorrowFlag();
  tp->tp_free(self);
  // The instance holds a reference to its heap type, given up last because tp_free is read from
  // that type.
  Py_DECREF(tp);
}

PyObject* stream_next(PyObject* self) {
  return py::guarded_object([&]() -> PyObject* {
    StreamIterObject* it = raw<StreamIterObject>(self);
    py::ExclusiveBorrow b(it->head.borrow);
    if (it->row >= it->row_end) return nullptr;
    std::optional<std::uint64_t> target;
    with_shared_as<PyDiGraph>(it->head.graph, [&](PyDiGraph& s) {
      // Read under the same borrow as the rows below, so the check and the row read see one state
      // of the graph.
      const GraphCounters c{s.nodes_seq, s.edges_seq, s.inner.node_count(), s.inner.edge_count()};
      if (moved(&it->head, c)) {
        it->row = it->row_end;
        raise_changed(true);
      }
      const auto& nodes = s.inner.node_table();
      // Finds the next edge, passing over empty or absent rows. With row sizes 2, 0, 1 and row 0,
      // pos 2, rows 0 and 1 offer nothing, row 2 gives its entry 0, and the state becomes row 2,
      // pos 1.
      for (std::uint64_t r = it->row; r < it->row_end; ++r) {
        auto row = qvx_classes::row_at_position(nodes, s.inner.succ_rows(), r);
        // The saved index belongs to the saved row only; each later row starts at 0.
        const std::uint64_t at = r == it->row ? it->pos : 0;
        if (row && at < row->size()) {
          it->row = r;
          it->pos = at + 1;
          target = (*row)[at];
          return;
        }
      }
      it->row = it->row_end;
    });
    if (!target) return nullptr;
    PyObject* tuple = it->node_tuple;
    const Py_ssize_t n = PyTuple_GET_SIZE(tuple);
    const auto u = static_cast<Py_ssize_t>(it->row), v = static_cast<Py_ssize_t>(*target);
    // PyTuple_GET_ITEM does no bounds check, so both positions are tested here first. The position
    // has already moved past this edge by then.
    if (u >= n || v >= n) py::raise(PyExc_IndexError, "tuple index out of range");
    return py::checked(PyTuple_Pack(2, PyTuple_GET_ITEM(tuple, u), PyTuple_GET_ITEM(tuple, v))).release();
  });
}

void stream_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  StreamIterObject* it = raw<StreamIterObject>(self);
  Py_CLEAR(it->head.graph);
  Py_CLEAR(it->node_tuple);
  it->head.borrow.~BorrowFlag();
  tp->tp_free(self);
  Py_DECREF(tp);
}

PyType_Slot g_list_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&list_dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(&self_iter)},
    {Py_tp_iternext, reinterpret_cast<void*>(&list_next)},
    {0, nullptr},
};
PyType_Slot g_stream_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&stream_dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(&self_iter)},
    {Py_tp_iternext, reinterpret_cast<void*>(&stream_next)},
    {0, nullptr},
};

// Instantiation from Python is disallowed, so instances come from the make functions below, which
// fill every field.
const py::ClassImpl g_list_impl{static_cast<int>(sizeof(ListIterObject)), 0, Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                g_list_slots};
const py::ClassImpl g_stream_impl{static_cast<int>(sizeof(StreamIterObject)), 0, Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                  g_stream_slots};
// The initializer runs for its side effect, registering the classes at load; one list
// implementation serves two class ids.
const bool g_registered = [] {
  py::register_class_impl(py::ClassId::DiGraphGuardedEdgeListIter, &g_list_impl);
  py::register_class_impl(py::ClassId::MultiDiGraphGuardedEdgeListIter, &g_list_impl);
  return py::register_class_impl(py::ClassId::DiGraphGuardedEdgeStreamIter, &g_stream_impl);
}();

}  // namespace

py::Ref make_guarded_edge_list_iter(py::ClassId id, PyObject* graph, PyObject* items) {
  // Read before PyObject_Size, which may run Python code: a change made there then shows at the
  // first step.
  const GraphCounters c = read_graph_counters(graph);
  const Py_ssize_t length = PyObject_Size(items);
  if (length < 0) py::throw_already_set();
  ListIterObject* it = alloc<ListIterObject>(id, graph, c);
  py::Ref o = py::Ref::steal(reinterpret_cast<PyObject*>(it));
  it->items = Py_NewRef(items);
  it->cursor = 0;
  it->length = length;
  return o;
}

py::Ref make_digraph_edge_stream_iter(PyObject* digraph) {
  py::Ref tuple;
  GraphCounters c;
  // The node tuple and the counters are taken under one borrow, so they describe the same state.
  bool overridden = with_shared_as<PyDiGraph>(digraph, [&](PyDiGraph& s) {
    if (!s.succ_py_keys.empty()) return true;
    tuple = s.node_objects_tuple();
    c = GraphCounters{s.nodes_seq, s.edges_seq, s.inner.node_count(), s.inner.edge_count()};
    return false;
  });
  // Rows that show their own neighbour objects are not read from the tuple: the caller walks them.
  if (overridden) return py::Ref::borrow(Py_None);
  StreamIterObject* it = alloc<StreamIterObject>(py::ClassId::DiGraphGuardedEdgeStreamIter, digraph, c);
  py::Ref o = py::Ref::steal(reinterpret_cast<PyObject*>(it));
  it->node_tuple = tuple.release();
  it->row = 0;
  it->pos = 0;
  // An empty graph gives 0 here, so the first step ends at once.
  it->row_end = c.node_count;
  return o;
}

}  // namespace qvx::python::views
