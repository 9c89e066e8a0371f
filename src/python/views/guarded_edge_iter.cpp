// GuardedEdgeIter and `_guarded_edge_iter`: the fail-fast iterator over rows that the package's
// Python layer materialised from an edge view. Rows come out of the source while the graph's
// counters stand still; when they move, an `on_move` callback may resume with the rows still owed.

#include <new>
#include <optional>

#include "python/convert/graph_classes.hpp"
#include "python/py/borrow.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/types.hpp"
#include "python/registry.hpp"
#include "python/views/graph_views.hpp"

namespace qvx::python::views {

namespace {

// The class of the guarded graph, numbered as this iterator numbers them (not a GraphRef's tags).
enum class GuardedKind : std::uint8_t { Graph = 0, MultiGraph = 1, DiGraph = 2, MultiDiGraph = 3 };

// The four PyObject pointers are owned references. `on_move` is null when no callback was given,
// and `last_item` is null until the first row goes out. An empty `expected_edges_seq` means that
// the node counter alone decides whether the graph moved.
struct EdgeIterObject {
  PyObject_HEAD std::optional<std::uint64_t> expected_edges_seq;
  GuardedKind kind;
  PyObject* graph;
  PyObject* inner;
  std::uint64_t expected_nodes_seq;
  PyObject* on_move;
  PyObject* last_item;
  std::uint64_t yielded;
  bool done;
  py::BorrowFlag borrow;
};

EdgeIterObject* raw(PyObject* o) { return reinterpret_cast<EdgeIterObject*>(o); }

// Reads the counters; on a move, records the state now seen and answers true.
bool observe(EdgeIterObject* it) {
  const GraphCounters c = read_graph_counters(it->graph);
  const std::uint64_t ns = c.nodes_seq, es = c.edges_seq;
  // Without an expected edge counter an edge change is no move: with nodes expected at 5 and none
  // given for edges, a step that sees nodes 5 and edges 9 carries on.
  bool moved = ns != it->expected_nodes_seq || (it->expected_edges_seq && es != *it->expected_edges_seq);
  if (moved) {
    // Taking the seen counters as the new baseline keeps one change from being reported twice, so
    // a walk resumed by the callback stops again only at a further change.
    it->expected_nodes_seq = ns;
    if (it->expected_edges_seq) it->expected_edges_seq = es;
  }
  return moved;
}

// The callback's answer: an empty Ref for None (carry on), else the new source iterator.
py::Ref call_on_move(EdgeIterObject* it, bool exhausted) {
  // A row fetched but not yet handed out is not counted. If the move shows while the fourth row is
  // fetched, the callback gets the third row, 3 and False.
  py::Ref count = py::checked(PyLong_FromUnsignedLongLong(it->yielded));
  py::Ref r = py::checked(PyObject_CallFunctionObjArgs(it->on_move, it->last_item ? it->last_item : Py_None,
                                                       count.get(), exhausted ? Py_True : Py_False, nullptr));
  if (r.get() == Py_None) return {};
  return py::checked(PyObject_GetIter(r.get()));
}

// The new source is stored before the old one is released, because the release can run Python code
// and `inner` must not point at a dead object by then.
void replace_inner(EdgeIterObject* it, py::Ref next) {
  PyObject* old = it->inner;
  it->inner = next.release();
  Py_XDECREF(old);
}

// The row gets a second reference here, one for `last_item` and one for the caller. As in
// replace_inner, the old reference is dropped only after the field holds the new one.
PyObject* hand_out(EdgeIterObject* it, py::Ref value) {
  PyObject* old = it->last_item;
  it->last_item = Py_NewRef(value.get());
  Py_XDECREF(old);
  ++it->yielded;
  return value.release();
}

PyObject* ge_next(PyObject* self) {
  return py::guarded_object([&]() -> PyObject* {
    EdgeIterObject* it = raw(self);
    // The borrow lasts for the whole step, including the source's own code and the callback, so a
    // nested next() on this iterator meets a flag already held.
    py::ExclusiveBorrow b(it->borrow);
    // Null with no exception set is how tp_iternext says the walk is over. Nothing resets `done`,
    // so an ended or failed walk stays ended.
    if (it->done) return nullptr;
    for (;;) {
      py::Ref value = py::Ref::steal(PyIter_Next(it->inner));
      if (value) {
        // The counters are read after the fetch, so this also catches a change made by the source
        // itself while it produced the row.
        if (!observe(it)) return hand_out(it, std::move(value));
        if (it->on_move == nullptr) {
          // Set before raising, so the error is reported once and the next call simply ends the
          // walk.
          it->done = true;
          raise_changed(true);
        }
        py::Ref next;
        try {
          next = call_on_move(it, false);
        } catch (...) {
          it->done = true;
          throw;
        }
        // None from the callback keeps the current source, and the row in hand is still owed. With
        // a new source that row is dropped, so the new source has to supply it again if it is
        // still wanted.
        if (!next) return hand_out(it, std::move(value));
        replace_inner(it, std::move(next));
        continue;
      }
      // PyIter_Next returns null both at the end and on an error, and only the error indicator
      // tells them apart.
      if (PyErr_Occurred()) {
        it->done = true;
        py::throw_already_set();
      }
      // At the end of the source the counters matter only to a callback, which may supply more
      // rows. Without one, a change after the last row ends the walk quietly.
      if (it->on_move != nullptr && observe(it)) {
        py::Ref next;
        try {
          next = call_on_move(it, true);
        } catch (...) {
          it->done = true;
          throw;
        }
        if (next) {
          replace_inner(it, std::move(next));
          continue;
        }
      }
      it->done = true;
      return nullptr;
    }
  });
}

PyObject* ge_iter(PyObject* self) {
  return py::guarded_object([&] {
    py::SharedBorrow b(raw(self)->borrow);
    return Py_NewRef(self);
  });
}

// tp_free runs no C++ destructors, so the two members built by placement new are destroyed by
// hand. The type is read first and released last, since an instance of a heap type holds a
// reference to it.
void ge_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  EdgeIterObject* it = raw(self);
  Py_CLEAR(it->graph);
  Py_CLEAR(it->inner);
  Py_CLEAR(it->on_move);
  Py_CLEAR(it->last_item);
  it->borrow.~BorrowFlag();
  it->expected_edges_seq.~optional();
  tp->tp_free(self);
  Py_DECREF(tp);
}

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&ge_dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(&ge_iter)},
    {Py_tp_iternext, reinterpret_cast<void*>(&ge_next)},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(EdgeIterObject)), 0, Py_TPFLAGS_DISALLOW_INSTANTIATION, g_slots};
const bool g_registered = [] { return py::register_class_impl(py::ClassId::GuardedEdgeIter, &g_impl); }();

// The kind of a graph whose counters this iterator reads: exactly one of the four classes (the
// classes tested in this order). Instances of subclasses and everything else answer none, and their
// callers keep their own guard.
std::optional<GuardedKind> guarded_kind(PyObject* g) {
  static constexpr std::pair<py::ClassId, GuardedKind> kClasses[] = {
      {py::ClassId::Graph, GuardedKind::Graph},
      {py::ClassId::DiGraph, GuardedKind::DiGraph},
      {py::ClassId::MultiGraph, GuardedKind::MultiGraph},
      {py::ClassId::MultiDiGraph, GuardedKind::MultiDiGraph},
  };
  // The type is compared exactly, not with an isinstance test, which is what shuts subclasses out.
  for (const auto& [id, kind] : kClasses)
    if (py::class_implemented(id) && Py_TYPE(g) == py::type_object(id)) return kind;
  return std::nullopt;
}

const py::Signature kSig("_guarded_edge_iter", {{"graph", true},
                                                {"items", true},
                                                {"expected_nodes_seq", true},
                                                {"expected_edges_seq", true},
                                                {"on_move"}});

PyObject* guarded_edge_iter(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kSig, args, nargs, kwnames, a);
    // Both counters are converted before the graph is looked at, so a bad counter raises even for
    // an object that would otherwise get None.
    std::uint64_t ns = py::arg_u64(a[2], "expected_nodes_seq");
    std::optional<std::uint64_t> es;
    if (a[3] != Py_None) es = py::arg_u64(a[3], "expected_edges_seq");
    PyObject* on_move = a.has(4) && a[4] != Py_None ? a[4] : nullptr;
    const std::optional<GuardedKind> kind = guarded_kind(a[0]);
    if (!kind) Py_RETURN_NONE;
    // Taken before the allocation, so that items which cannot be iterated raise while there is no
    // half-built object to undo.
    py::Ref inner = py::checked(PyObject_GetIter(a[1]));
    PyTypeObject* tp = py::type_object(py::ClassId::GuardedEdgeIter);
    PyObject* o = tp->tp_alloc(tp, 0);
    if (o == nullptr) py::throw_already_set();
    EdgeIterObject* it = raw(o);
    // tp_alloc returns zeroed memory, which gives `last_item`, `yielded` and `done` their starting
    // values. The flag and the optional are C++ objects and need real construction before use.
    new (&it->borrow) py::BorrowFlag();
    new (&it->expected_edges_seq) std::optional<std::uint64_t>(es);
    it->kind = *kind;
    it->graph = Py_NewRef(a[0]);
    it->inner = inner.release();
    it->expected_nodes_seq = ns;
    it->on_move = Py_XNewRef(on_move);
    return o;
  });
}

PyMethodDef g_def{"_guarded_edge_iter", py::as_cfunction(&guarded_edge_iter), METH_FASTCALL | METH_KEYWORDS,
                  "_guarded_edge_iter(graph, items, expected_nodes_seq, expected_edges_seq, on_move=None)\n--\n\n"
                  "A fail-fast iterator over `items` guarded by the graph's mutation counters; None for an "
                  "object that is not a graph of this module."};
QVX_REGISTER_FUNCTION(g_def);

}  // namespace

}  // namespace qvx::python::views
