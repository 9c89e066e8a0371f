// MultiGraphEdgeView: G.edges of a MultiGraph. Every keyed edge once, in node order, then row order,
// then key order, oriented from the endpoint met first; the call form G.edges(data=, keys=) picks
// the tuple shape. MultiDiGraphEdgeView (G.edges of a MultiDiGraph): node order, then successor-row
// order, then key order, with a node subset (nbunch=) and a data form naming one attribute; without
// a subset its lists come from those the graph keeps between calls. Iteration runs over a list
// built at the call, guarded by the graph's node count and nodes_seq; membership of (u, v) or
// (u, v, key) asks the store, the key resolved as the graph resolves the key objects it reports.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/keyed_rows.hpp"
#include "python/classes/common/multi_dirty.hpp"
#include "python/classes/common/multi_emitters.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/multi_removal.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/convert/probes.hpp"
#include "runtime/error.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/multi_views.hpp"
#include "python/views/view_object.hpp"

namespace qvx::python::views {

namespace {

template <class S>
struct MultiEdgeClasses;

template <>
struct MultiEdgeClasses<PyMultiGraph> {
  static constexpr py::ClassId id = py::ClassId::MultiGraphEdgeView;
  // The call form: (data=False, keys=False, default=None); data is a bool.
  static constexpr bool kNbunch = false;
};

template <>
struct MultiEdgeClasses<PyMultiDiGraph> {
  static constexpr py::ClassId id = py::ClassId::MultiDiGraphEdgeView;
  // The call form: (nbunch=None, data=False, keys=False, default=None); data may name an attribute.
  static constexpr bool kNbunch = true;
};

// The edge tuples' data: none, the live dict, or one attribute's value (else the default).
struct EdgeShape {
  bool keys = false;
  DataKind data = DataKind::NoData;
  PyObject* attr = nullptr;
  PyObject* deflt = nullptr;
};

[[noreturn]] void graph_error(std::string msg) { qvx::throw_error(qvx::ErrorKind::GraphError, std::move(msg)); }

// The canonical key of `o`, none when it cannot be formed (the error is dropped).
std::optional<std::string> key_if_formed(PyObject* o) {
  try {
    return node_key_to_string(o);
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();
    return std::nullopt;
  }
}

// The canonical keys of the nodes an nbunch names, each once, in the bunch's order: the node
// itself when nbunch is one (a tuple node is a node, not a sequence), else the items of the
// iterable that are nodes. An nbunch that is neither, and an item whose hash is refused, are
// graph errors; any other hash error is the item's own and passes through.
template <class S>
std::vector<std::string> bunch_nodes(PyObject* graph, PyObject* nbunch) {
  // An unhashable nbunch names no node; its key text (the repr of a whole list, say) is not formed.
  if (PyObject_Hash(nbunch) == -1) {
    PyErr_Clear();
  } else if (const std::optional<std::string> key = key_if_formed(nbunch)) {
    if (with_shared_as<S>(graph, [&](S& s) { return s.has_key(*key); })) return {*key};
  }
  py::Ref it = py::Ref::steal(PyObject_GetIter(nbunch));
  if (!it) {
    const bool type_error = PyErr_ExceptionMatches(PyExc_TypeError);
    PyErr_Clear();
    if (!type_error) graph_error("nbunch is not a node or a sequence of nodes.");
    graph_error("Node " + py::str_of(nbunch) + " is not in the graph.");
  }
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  while (py::Ref item = py::Ref::steal(PyIter_Next(it.get()))) {
    if (PyObject_Hash(item.get()) == -1) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) py::throw_already_set();
      PyErr_Clear();
      graph_error("Node " + py::str_of(item.get()) + " in sequence nbunch is not a valid node.");
    }
    std::string key = node_key_to_string(item.get());
    if (!with_shared_as<S>(graph, [&](S& s) { return s.has_key(key); })) continue;
    if (seen.insert(key).second) out.push_back(std::move(key));
  }
  if (PyErr_Occurred()) py::throw_already_set();
  return out;
}

// The binding layer's boolean conversion: a Python bool, else the TypeError naming the argument.
bool bool_arg(PyObject* o, const char* name) {
  if (o == nullptr) return false;
  if (!PyBool_Check(o)) py::argument_error(name, py::cannot_convert(o, "PyBool"));
  return o == Py_True;
}

// The edges in store order, or with a bunch the out-edges of its nodes in bunch order.
template <class S>
auto chosen_edges(const S& s, const std::vector<std::string>* bunch) {
  if constexpr (requires { s.inner.out_edges_of(std::string_view{}); }) {
    if (bunch != nullptr) {
      std::vector<std::decay_t<decltype(s.inner.edges_ordered().front())>> out;
      for (const std::string& n : *bunch)
        for (const auto& e : s.inner.out_edges_of(n)) out.push_back(e);
      return out;
    }
  }
  return s.inner.edges_ordered();
}

// The object shown for the edge's second endpoint: a MultiDiGraph shows the one u's successor row
// shows for it, a MultiGraph the node's own.
template <class S>
py::Ref second_endpoint(const S& s, std::string_view u, std::string_view v) {
  if constexpr (S::kOrderedPairs)
    return s.succ_row_key_object(u, v);
  else
    return s.py_node_key(v);
}

// The edge tuples in the shape (u, v[, k][, d]), walked by names: the store's edge order, or with a
// bunch the out-edges of its nodes in bunch order.
template <class S>
py::Ref walked_edge_list(S& s, const EdgeShape& shape, const std::vector<std::string>* bunch) {
  const bool keys = shape.keys, data = shape.data != DataKind::NoData;
  const auto edges = chosen_edges(s, bunch);
  py::Ref out = py::checked(PyList_New(0));
  for (const auto& e : edges) {
    py::Ref u = s.py_node_key(e.u), v = second_endpoint(s, e.u, e.v);
    py::Ref k, d;
    if (keys) k = s.py_edge_key_object(e.u, e.v, e.key);
    if (shape.data == DataKind::AllData) {
      d = s.materialize_edge_py_attrs(e.u, e.v, e.key);
      mark_keyed_edge_dirty(s, e.u, e.v, e.key);  // the live dict leaves the graph
    } else if (shape.data == DataKind::Attr) {
      d = s.edge_attr_value(e.u, e.v, e.key, shape.attr);
      if (!d) d = py::Ref::borrow(shape.deflt ? shape.deflt : Py_None);
    }
    py::Ref t = keys ? (data ? py::checked(PyTuple_Pack(4, u.get(), v.get(), k.get(), d.get()))
                             : py::checked(PyTuple_Pack(3, u.get(), v.get(), k.get())))
                     : (data ? py::checked(PyTuple_Pack(3, u.get(), v.get(), d.get()))
                             : py::checked(PyTuple_Pack(2, u.get(), v.get())));
    if (PyList_Append(out.get(), t.get()) < 0) py::throw_already_set();
  }
  return out;
}

// The whole-graph lists a MultiDiGraph keeps between calls (multi_emitters::edge_view_list): its
// tuples with live dicts, with or without keys, and its (u, v, key) tuples (the plain pairs are
// walked by the same builder without being kept). Empty for every other shape and class.
template <class S>
py::Ref kept_edge_list(S& s, const EdgeShape& shape) {
  if constexpr (!S::kOrderedPairs) {
    return {};
  } else {
    if (shape.data == DataKind::Attr) return {};
    multi_emitters::EdgeTupleForm form;
    form.keys = shape.keys;
    form.dicts = shape.data == DataKind::AllData;
    return multi_emitters::edge_view_list(s, form);
  }
}

// The whole walk with live dicts through what the graph keeps (multi_emitters::data_view_source):
// a MultiDiGraph's whose rows show no object of their own, in node order; a MultiGraph's with
// each edge's end of smaller text first (walked_edge_list's order). Empty for every other walk.
template <class S>
py::Ref data_view_source(S& s, const EdgeShape& shape, bool& columns) {
  if (shape.data != DataKind::AllData) return {};
  if constexpr (S::kOrderedPairs)
    if (!keyed_rows::out_rows_plain(s)) return {};
  // Every live dict leaves: the whole mirror is written, as the walk would note each edge.
  if (s.inner.edge_count() > 0) s.mark_mirror_dirty();
  auto& cell = S::kOrderedPairs ? s.edge_tuples.data_tuples : s.edge_tuples.view_data_tuples;
  return multi_emitters::data_view_source(s, cell, shape.keys, !S::kOrderedPairs, columns);
}

// The edge tuples in the shape (u, v[, k][, d]) and a guarded iterator over them.
template <class S>
py::Ref edge_iter(PyObject* graph, const EdgeShape& shape, const std::vector<std::string>* bunch = nullptr) {
  std::uint64_t expected_len = 0;
  bool columns = false;   // set when the items are the rows of a tuple of columns
  py::Ref objs;           // set when the items are made as they are handed out, from `cells`
  std::vector<std::uint64_t> cells;
  py::Ref items = with_exclusive_as<S>(graph, [&](S& s) {
    expected_len = s.inner.node_count();
    if (bunch == nullptr && shape.data == DataKind::NoData) {
      // Bare pairs (and keys shown as their ints) made one by one: the walk bare_pairs makes. A
      // MultiDiGraph keeps its (u, v, key) list between calls instead.
      const bool plain = S::kOrderedPairs ? !shape.keys && keyed_rows::out_rows_plain(s)
                                          : !shape.keys || s.keys.edge_py_keys.empty();
      if (plain) {
        objs = s.node_objects_tuple();
        cells = multi_emitters::bare_pair_cells(s, objs.get(), shape.keys, !S::kOrderedPairs);
        return py::Ref();
      }
    }
    if (bunch == nullptr) {
      if (py::Ref walk = data_view_source(s, shape, columns)) return walk;
      if (py::Ref kept = kept_edge_list(s, shape)) return kept;
      if constexpr (!S::kOrderedPairs)
        if (shape.data == DataKind::NoData && (!shape.keys || s.keys.edge_py_keys.empty()))
          return multi_emitters::bare_pairs(s, shape.keys, true);
    }
    return walked_edge_list(s, shape, bunch);
  });
  const std::uint64_t seq = with_shared_as<S>(graph, [](S& s) { return s.nodes_seq; });
  if (objs) {
    py::Ref it = make_guarded_packed_iterator(py::ClassId::NodeIterator, objs.get(), std::move(cells),
                                              shape.keys ? 3 : 2, false, graph, expected_len, seq, false);
    BindingObject<S>* g = as_binding<S>(graph);
    keep_counter_cells(it.get(), &g->borrow, &g->state->nodes_seq);
    return it;
  }
  py::Ref it = columns ? make_guarded_column_iterator(py::ClassId::NodeIterator, items.get(), graph, expected_len, seq, false)
                       : make_node_iterator(items.get(), graph, expected_len, seq);
  // Each step checks the node counter through the graph's own cells rather than the class registry.
  BindingObject<S>* g = as_binding<S>(graph);
  keep_counter_cells(it.get(), &g->borrow, &g->state->nodes_seq);
  return it;
}

template <class S>
ViewObject* ev_of(PyObject* o) {
  return as_view(o, MultiEdgeClasses<S>::id);
}

template <class S>
PyObject* ev_iter(PyObject* self) {
  return py::guarded_object([&] { return edge_iter<S>(ev_of<S>(self)->graph, EdgeShape{}).release(); });
}

template <class S>
Py_ssize_t ev_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&] {
    return with_shared_as<S>(ev_of<S>(self)->graph,
                             [](S& s) { return static_cast<Py_ssize_t>(s.inner.edge_count()); });
  });
}

template <class S>
int ev_contains(PyObject* self, PyObject* e) {
  return py::guarded_int([&] {
    PyObject* g = ev_of<S>(self)->graph;
    if (!PyTuple_Check(e)) py::raise_type_error("edge must be a tuple");
    const Py_ssize_t n = PyTuple_GET_SIZE(e);
    if (n < 2) return 0;
    const std::string a = node_key_to_string(PyTuple_GET_ITEM(e, 0));
    const std::string b = node_key_to_string(PyTuple_GET_ITEM(e, 1));
    return with_shared_as<S>(g, [&](S& s) {
      const auto [lo, hi] = multi_removal::pair_order<S>(a, b);
      if (!s.has_key(lo) || !s.has_key(hi) || !s.inner.has_edge(lo, hi)) return 0;
      if (n == 2) return 1;
      return resolve_edge_key(s, lo, hi, PyTuple_GET_ITEM(e, 2)) ? 1 : 0;
    });
  });
}

// view(data=False, keys=False, default=None), or view(nbunch=None, data=False, keys=False,
// default=None) for the directed class: an iterator over the edges in the chosen shape.
template <class S>
PyObject* ev_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    PyObject* nbunch = nullptr;
    PyObject* data = nullptr;
    PyObject* keys = nullptr;
    PyObject* deflt = nullptr;
    EdgeShape shape;
    PyObject* g = ev_of<S>(self)->graph;
    if constexpr (MultiEdgeClasses<S>::kNbunch) {
      static const char* names[] = {"nbunch", "data", "keys", "default", nullptr};
      if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOOO:__call__", const_cast<char**>(names), &nbunch, &data,
                                       &keys, &deflt))
        py::throw_already_set();
      shape.data = parse_view_data_arg(data);
      if (shape.data == DataKind::Attr) {
        shape.attr = data;
        shape.deflt = deflt == Py_None ? nullptr : deflt;
      }
    } else {
      static const char* names[] = {"data", "keys", "default", nullptr};
      if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOO:__call__", const_cast<char**>(names), &data, &keys,
                                       &deflt))
        py::throw_already_set();
      shape.data = bool_arg(data, "data") ? DataKind::AllData : DataKind::NoData;
    }
    shape.keys = bool_arg(keys, "keys");
    if (nbunch != nullptr && nbunch != Py_None) {
      const std::vector<std::string> bunch = bunch_nodes<S>(g, nbunch);
      return edge_iter<S>(g, shape, &bunch).release();
    }
    return edge_iter<S>(g, shape).release();
  });
}

template <class S>
struct MultiEdgeViewType {
  static void* fn(auto f) { return reinterpret_cast<void*>(f); }
  static inline PyType_Slot slots[] = {
      {Py_tp_dealloc, fn(&view_dealloc)},
      {Py_tp_traverse, fn(&view_traverse)},
      {Py_tp_clear, fn(&view_clear)},
      {Py_tp_iter, fn(&ev_iter<S>)},
      {Py_tp_call, fn(&ev_call<S>)},
      {Py_mp_length, fn(&ev_len<S>)},
      {Py_sq_length, fn(&ev_len<S>)},
      {Py_sq_contains, fn(&ev_contains<S>)},
      {0, nullptr},
  };
  static inline const py::ClassImpl impl{static_cast<int>(sizeof(ViewObject)), 0,
                                         Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
};

const bool g_registered = [] {
  py::register_class_impl(py::ClassId::MultiDiGraphEdgeView, &MultiEdgeViewType<PyMultiDiGraph>::impl);
  return py::register_class_impl(py::ClassId::MultiGraphEdgeView, &MultiEdgeViewType<PyMultiGraph>::impl);
}();

}  // namespace

py::Ref make_multigraph_edge_view(PyObject* graph) { return new_view(py::ClassId::MultiGraphEdgeView, graph); }
py::Ref make_multidigraph_edge_view(PyObject* graph) { return new_view(py::ClassId::MultiDiGraphEdgeView, graph); }

}  // namespace qvx::python::views
