// DegreeView and DiDegreeView: G.degree of a Graph; D.degree, D.in_degree and D.out_degree of a
// DiGraph; one body for both. Unweighted degrees read from the store at each call (a self-loop
// counts twice in a total degree, once in an in- or out-degree); weighted degrees are the package's
// Python layer's, so `weight` is accepted and unused.

#include <optional>
#include <string>
#include <vector>

#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/atomic_tuples.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/classes/common/node_order.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/multi_views.hpp"
#include "python/views/view_classes.hpp"
#include "python/views/view_object.hpp"
#include "runtime/error.hpp"

namespace qvx::python::views {

namespace {

struct DegreeViewObject {
  ViewObject base;
  DegreeKind kind;
};

// What differs between the classes: the view class, the count by kind and the text's name.
template <class S>
struct Degrees;

template <>
struct Degrees<PyGraph> {
  static constexpr py::ClassId id = py::ClassId::DegreeView;
  static std::uint64_t of(const PyGraph& s, std::string_view key, DegreeKind) { return s.inner.degree(key); }
  static std::vector<std::uint64_t> dense(const PyGraph& s, DegreeKind) { return s.inner.dense_degrees(); }
  static const char* name(DegreeKind) { return "DegreeView"; }
};

template <>
struct Degrees<PyDiGraph> {
  static constexpr py::ClassId id = py::ClassId::DiDegreeView;
  static std::uint64_t of(const PyDiGraph& s, std::string_view key, DegreeKind k) {
    switch (k) {
      case DegreeKind::In:
        return s.inner.in_degree(key);
      case DegreeKind::Out:
        return s.inner.out_degree(key);
      default:
        return s.inner.degree(key);
    }
  }
  // By dense index: two row lengths per node, no name lookup.
  static std::vector<std::uint64_t> dense(const PyDiGraph& s, DegreeKind k) {
    const std::uint64_t n = s.inner.node_count();
    std::vector<std::uint64_t> out(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t in = k == DegreeKind::Out ? 0 : s.inner.in_degree_at(i);
      const std::uint64_t o = k == DegreeKind::In ? 0 : s.inner.out_degree_at(i);
      out[i] = in + o;
    }
    return out;
  }
  static const char* name(DegreeKind k) {
    return k == DegreeKind::In ? "InDegreeView" : k == DegreeKind::Out ? "OutDegreeView" : "DiDegreeView";
  }
};

// ---- multigraph degrees ----
// A keyed degree is added from the node's rows' key-list lengths, by slot: no name lookup and no
// edge-store probe per neighbour (each row entry holds its pair's keys).
template <class Row>
std::uint64_t keyed_row_count(const std::vector<Row>& rows, std::uint64_t slot, bool loops_twice) {
  if (slot >= rows.size()) qvx::internal_failure("row references a live slot");
  std::uint64_t d = 0;
  for (const auto& entry : rows[slot]) d += entry.second.size() * (loops_twice && entry.first == slot ? 2 : 1);
  return d;
}

// Each node's degree by dense position: one pass over the edge store adds every pair's key count to
// its endpoints by slot (the store's entries are contiguous, the rows are not), then node order.
template <class S>
std::vector<std::uint64_t> dense_by_slot(const S& s, DegreeKind k) {
  const auto& table = s.inner.node_table();
  std::vector<std::uint64_t> by_slot(table.slot_count(), 0);
  const bool first = Degrees<S>::counts_first(k), second = Degrees<S>::counts_second(k);
  if constexpr (S::kOrderedPairs) {
    // Every pair holding one key (no cell is kept empty): a directed degree is its rows' lengths.
    if (s.inner.edge_store().size() == s.inner.edge_count()) {
      std::vector<std::uint64_t> out;
      out.reserve(s.inner.node_count());
      const auto& succ = s.inner.succ_rows();
      const auto& pred = s.inner.pred_rows();
      each_slot_in_node_order(table, [&](std::uint64_t slot) {
        if (slot >= succ.size() || slot >= pred.size()) qvx::internal_failure("row references a live slot");
        out.push_back((first ? succ[slot].size() : 0) + (second ? pred[slot].size() : 0));
      });
      return out;
    }
  }
  for (const auto& [pair, cell] : s.inner.edge_store()) {
    if (pair.first >= by_slot.size() || pair.second >= by_slot.size())
      qvx::internal_failure("the edge store names live slots");
    const std::uint64_t c = cell.size();
    if (first) by_slot[pair.first] += c;
    if (second) by_slot[pair.second] += c;
  }
  std::vector<std::uint64_t> out;
  out.reserve(s.inner.node_count());
  each_slot_in_node_order(table, [&](std::uint64_t slot) { out.push_back(by_slot[slot]); });
  return out;
}

template <class S>
std::uint64_t keyed_degree_by_name(const S& s, std::string_view key, DegreeKind k) {
  const std::optional<std::uint64_t> slot = s.slot_of(key);
  return slot ? Degrees<S>::at(s, *slot, k) : 0;
}

// A MultiGraph counts every key of a pair, a self-loop's keys twice; always the total degree.
template <>
struct Degrees<PyMultiGraph> {
  static constexpr py::ClassId id = py::ClassId::MultiGraphDegreeView;
  static std::uint64_t at(const PyMultiGraph& s, std::uint64_t slot, DegreeKind) {
    return keyed_row_count(s.inner.adjacency(), slot, true);
  }
  static std::uint64_t of(const PyMultiGraph& s, std::string_view key, DegreeKind k) {
    return keyed_degree_by_name(s, key, k);
  }
  // Both endpoints of a pair count its keys, a self-loop's slot twice.
  static constexpr bool counts_first(DegreeKind) { return true; }
  static constexpr bool counts_second(DegreeKind) { return true; }
  static std::vector<std::uint64_t> dense(const PyMultiGraph& s, DegreeKind k) { return dense_by_slot(s, k); }
  static const char* name(DegreeKind) { return "MultiDegreeView"; }
  // deg[n] of an absent node is the mapping's own KeyError(n).
  static constexpr bool kKeyErrorForMissing = true;
};

// A MultiDiGraph counts every key of its out- and in-arcs; a self-loop's keys count in both.
template <>
struct Degrees<PyMultiDiGraph> {
  static constexpr py::ClassId id = py::ClassId::MultiDiGraphDegreeView;
  static std::uint64_t at(const PyMultiDiGraph& s, std::uint64_t slot, DegreeKind k) {
    std::uint64_t d = 0;
    if (k != DegreeKind::In) d += keyed_row_count(s.inner.succ_rows(), slot, false);
    if (k != DegreeKind::Out) d += keyed_row_count(s.inner.pred_rows(), slot, false);
    return d;
  }
  static std::uint64_t of(const PyMultiDiGraph& s, std::string_view key, DegreeKind k) {
    return keyed_degree_by_name(s, key, k);
  }
  // A pair is (source, target): the source counts it out, the target in.
  static constexpr bool counts_first(DegreeKind k) { return k != DegreeKind::In; }
  static constexpr bool counts_second(DegreeKind k) { return k != DegreeKind::Out; }
  static std::vector<std::uint64_t> dense(const PyMultiDiGraph& s, DegreeKind k) { return dense_by_slot(s, k); }
  static const char* name(DegreeKind k) {
    return k == DegreeKind::In ? "InMultiDegreeView" : k == DegreeKind::Out ? "OutMultiDegreeView" : "DiMultiDegreeView";
  }
  static constexpr bool kKeyErrorForMissing = true;
};
// (end of multigraph degrees)

template <class S>
DegreeViewObject* dv(PyObject* o) {
  return reinterpret_cast<DegreeViewObject*>(as_view(o, Degrees<S>::id));
}

[[noreturn]] void not_found(PyObject* n) {
  qvx::throw_error(qvx::ErrorKind::NodeNotFound, "The node " + py::repr_of(n) + " is not in the graph.");
}

template <class S>
py::Ref degree_int(const S& s, std::string_view key, DegreeKind k) {
  return py::checked(PyLong_FromUnsignedLongLong(Degrees<S>::of(s, key, k)));
}

// (node, degree) pairs in node order, node objects by dense position.
template <class S>
py::Ref degree_pairs(S& s, DegreeKind k) {
  py::Ref objs = s.node_objects_tuple();
  const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
  const std::vector<std::uint64_t> degrees = Degrees<S>::dense(s, k);
  if (degrees.size() != static_cast<std::size_t>(n)) qvx::internal_failure("index out of bounds");
  py::GcPause pause;
  py::Ref out = py::checked(PyList_New(n));
  bool atomic = true;
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* t = PyTuple_New(2);
    if (t == nullptr) py::throw_already_set();
    PyList_SET_ITEM(out.get(), i, t);
    PyObject* d = PyLong_FromUnsignedLongLong(degrees[static_cast<std::size_t>(i)]);
    if (d == nullptr) py::throw_already_set();
    PyTuple_SET_ITEM(t, 0, Py_NewRef(PyTuple_GET_ITEM(objs.get(), i)));
    PyTuple_SET_ITEM(t, 1, d);
    py::untrack_if_atomic(t);
    atomic = atomic && !PyObject_GC_IsTracked(t);
  }
  // The list never reaches Python code (the iterator and the text form keep it to themselves): of
  // atomic pairs only, it can take part in no cycle, and the collector need not walk it.
  if (atomic) PyObject_GC_UnTrack(out.get());
  return out;
}

template <class S>
PyObject* dv_getitem(PyObject* self, PyObject* n) {
  return py::guarded_object([&] {
    DegreeViewObject* v = dv<S>(self);
    // No hashability test: the key decides, and an unhashable object's key names no node.
    NodeKeyBuffer buf;
    std::string_view key = node_key_to_string_inline(n, buf);
    return with_shared_as<S>(v->base.graph, [&](S& s) {
      if (!s.has_key(key)) {
        if constexpr (requires { Degrees<S>::kKeyErrorForMissing; }) py::raise_key_error(n);
        not_found(n);
      }
      return degree_int(s, key, v->kind).release();
    });
  });
}

// Not guarded: a snapshot taken under one borrow.
template <class S>
PyObject* dv_iter(PyObject* self) {
  return py::guarded_object([&] {
    DegreeViewObject* v = dv<S>(self);
    py::Ref items = with_shared_as<S>(v->base.graph, [&](S& s) { return degree_pairs(s, v->kind); });
    return make_guarded_iterator(ViewClasses<S>::view_iter, items.get(), nullptr, 0, 0, false).release();
  });
}

template <class S>
Py_ssize_t dv_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&] {
    return with_shared_as<S>(dv<S>(self)->base.graph,
                             [](S& s) { return static_cast<Py_ssize_t>(s.inner.node_count()); });
  });
}

template <class S>
int dv_bool(PyObject* self) {
  Py_ssize_t n = dv_len<S>(self);
  return n < 0 ? -1 : (n != 0);
}

template <class S>
PyObject* dv_repr(PyObject* self) {
  return py::guarded_object([&] {
    DegreeViewObject* v = dv<S>(self);
    py::Ref pairs = with_shared_as<S>(v->base.graph, [&](S& s) { return degree_pairs(s, v->kind); });
    py::Ref d = py::checked(PyDict_New());
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(pairs.get()); ++i) {
      PyObject* t = PyList_GET_ITEM(pairs.get(), i);
      if (PyDict_SetItem(d.get(), PyTuple_GET_ITEM(t, 0), PyTuple_GET_ITEM(t, 1)) < 0) py::throw_already_set();
    }
    std::string t = std::string(Degrees<S>::name(v->kind)) + "(" + py::repr_of(d.get()) + ")";
    return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()))).release();
  });
}

// view(nbunch=None, weight=None): the view itself, one node's degree, or the list of the bunch's
// (node, degree) pairs in the bunch's order.
template <class S>
PyObject* dv_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&]() -> PyObject* {
    static const char* names[] = {"nbunch", "weight", nullptr};
    PyObject* nbunch = nullptr;
    PyObject* weight = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:__call__", const_cast<char**>(names), &nbunch, &weight))
      py::throw_already_set();
    DegreeViewObject* v = dv<S>(self);
    PyObject* g = v->base.graph;
    if (nbunch == nullptr || nbunch == Py_None) return Py_NewRef(self);
    {
      std::optional<std::string> key;
      try {
        key = node_key_to_string(nbunch);
      } catch (const py::ErrorAlreadySet&) {
        PyErr_Clear();  // not a node: try it as a bunch
      }
      if (key) {
        py::Ref d = with_shared_as<S>(g, [&](S& s) -> py::Ref {
          if (!s.has_key(*key)) return {};
          return degree_int(s, *key, v->kind);
        });
        if (d) return d.release();
      }
    }
    py::Ref it = py::Ref::steal(PyObject_GetIter(nbunch));
    if (!it) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) py::throw_already_set();
      PyErr_Clear();
      not_found(nbunch);
    }
    py::Ref out = py::checked(PyList_New(0));
    while (PyObject* raw_item = PyIter_Next(it.get())) {
      py::Ref item = py::Ref::steal(raw_item);
      std::string key = node_key_to_string(item.get());
      py::Ref pair = with_shared_as<S>(g, [&](S& s) {
        if (!s.has_key(key)) not_found(item.get());
        py::Ref d = degree_int(s, key, v->kind);
        return py::checked(PyTuple_Pack(2, s.py_node_key(key).get(), d.get()));
      });
      if (PyList_Append(out.get(), pair.get()) < 0) py::throw_already_set();
    }
    if (PyErr_Occurred()) py::throw_already_set();
    return out.release();
  });
}

template <class S>
struct DegreeViewType {
  static inline PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&view_dealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(&view_traverse)},
      {Py_tp_clear, reinterpret_cast<void*>(&view_clear)},
      {Py_tp_iter, reinterpret_cast<void*>(&dv_iter<S>)},
      {Py_tp_call, reinterpret_cast<void*>(&dv_call<S>)},
      {Py_tp_repr, reinterpret_cast<void*>(&dv_repr<S>)},
      {Py_mp_length, reinterpret_cast<void*>(&dv_len<S>)},
      {Py_sq_length, reinterpret_cast<void*>(&dv_len<S>)},
      {Py_nb_bool, reinterpret_cast<void*>(&dv_bool<S>)},
      {Py_mp_subscript, reinterpret_cast<void*>(&dv_getitem<S>)},
      {0, nullptr},
  };
  static inline const py::ClassImpl impl{static_cast<int>(sizeof(DegreeViewObject)), 0,
                                         Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
};

const bool g_registered = [] {
  py::register_class_impl(py::ClassId::MultiGraphDegreeView, &DegreeViewType<PyMultiGraph>::impl);
  py::register_class_impl(py::ClassId::MultiDiGraphDegreeView, &DegreeViewType<PyMultiDiGraph>::impl);
  py::register_class_impl(py::ClassId::DiDegreeView, &DegreeViewType<PyDiGraph>::impl);
  return py::register_class_impl(py::ClassId::DegreeView, &DegreeViewType<PyGraph>::impl);
}();

py::Ref new_degree_view(py::ClassId id, PyObject* graph, DegreeKind kind) {
  py::Ref v = new_view(id, graph);
  reinterpret_cast<DegreeViewObject*>(v.get())->kind = kind;
  return v;
}

}  // namespace

py::Ref make_degree_view(PyObject* graph) { return new_degree_view(py::ClassId::DegreeView, graph, DegreeKind::Total); }
py::Ref make_multigraph_degree_view(PyObject* graph) {
  return new_degree_view(py::ClassId::MultiGraphDegreeView, graph, DegreeKind::Total);
}
py::Ref make_multidigraph_degree_view(PyObject* graph, int kind) {
  return new_degree_view(py::ClassId::MultiDiGraphDegreeView, graph, static_cast<DegreeKind>(kind));
}
py::Ref make_di_degree_view(PyObject* digraph, DegreeKind kind) {
  return new_degree_view(py::ClassId::DiDegreeView, digraph, kind);
}

}  // namespace qvx::python::views
