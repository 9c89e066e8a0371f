// NodeView and DiNodeView: G.nodes of a Graph and of a DiGraph, one body for both. Membership,
// length, iteration in node order (the node-key mirror's own dict iterator, so a node mutation fails
// the iteration as a dict would), G.nodes[n] as the node's live attribute dict through a small
// per-view cache, and the data forms G.nodes(data=..., default=...), data() and items().
// MultiDiGraph's node view answers its data forms and values() with new lists read under a shared
// borrow, making no live dict (see `kListDataForms`).

#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "python/classes/common/private_protocol.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/graph_ref/view_items.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/multi_views.hpp"
#include "python/views/view_classes.hpp"
#include "python/views/view_object.hpp"

namespace qvx::python::views {

namespace {

constexpr std::uint64_t kMissingCap = 8;

// The view plus its attribute cache: found {display object: live dict}, missing {absent key: None},
// both valid for one nodes_seq value.
struct NodeViewObject {
  ViewObject base;
  PyObject* found;
  PyObject* missing;
  std::uint64_t stamp;
  std::uint64_t missing_count;
};

template <class S>
NodeViewObject* nv_of(PyObject* o) {
  return reinterpret_cast<NodeViewObject*>(as_view(o, ViewClasses<S>::node_view));
}

template <class S>
py::Ref new_node_view(PyObject* graph, DataKind kind, PyObject* attr, PyObject* deflt) {
  py::Ref v = new_view(ViewClasses<S>::node_view, graph, kind, attr, deflt);
  NodeViewObject* n = reinterpret_cast<NodeViewObject*>(v.get());
  n->found = py::checked(PyDict_New()).release();
  n->missing = py::checked(PyDict_New()).release();
  n->stamp = std::numeric_limits<std::uint64_t>::max();
  n->missing_count = 0;
  return v;
}

int nv_clear(PyObject* self) {
  NodeViewObject* n = reinterpret_cast<NodeViewObject*>(self);
  Py_CLEAR(n->found);
  Py_CLEAR(n->missing);
  return view_clear(self);
}

void nv_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  nv_clear(self);
  tp->tp_free(self);
  Py_DECREF(tp);
}

int nv_traverse(PyObject* self, visitproc visit, void* arg) {
  NodeViewObject* n = reinterpret_cast<NodeViewObject*>(self);
  Py_VISIT(n->found);
  Py_VISIT(n->missing);
  return view_traverse(self, visit, arg);
}

template <class S>
PyObject* nv_iter(PyObject* self) {
  return py::guarded_object([&] {
    ViewObject* v = &nv_of<S>(self)->base;
    if (v->kind == DataKind::NoData) {
      return shared_methods::node_iter<S>(v->graph).release();
    }
    std::vector<std::string> keys = with_shared_as<S>(v->graph, [](S& s) {
      std::vector<std::string> out;
      for (std::string_view k : s.inner.node_table().live_names()) out.emplace_back(k);
      return out;
    });
    py::Ref items = py::checked(PyList_New(0));
    if (v->kind == DataKind::AllData) {
      for (const std::string& k : keys) {
        py::Ref pair = node_items::data_pair<S>(v->graph, k);
        if (PyList_Append(items.get(), pair.get()) < 0) py::throw_already_set();
      }
    } else {
      with_shared_as<S>(v->graph, [&](S& s) {
        for (const std::string& k : keys) {
          py::Ref pair = node_items::data_key_pair(s, k, v->attr, v->deflt ? v->deflt : Py_None);
          if (PyList_Append(items.get(), pair.get()) < 0) py::throw_already_set();
        }
      });
    }
    std::uint64_t seq = with_shared_as<S>(v->graph, [](S& s) { return s.nodes_seq; });
    return make_guarded_iterator(ViewClasses<S>::view_iter, items.get(), v->graph, keys.size(), seq, false).release();
  });
}

template <class S>
Py_ssize_t nv_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&] {
    return with_shared_as<S>(nv_of<S>(self)->base.graph,
                             [](S& s) { return static_cast<Py_ssize_t>(s.inner.node_count()); });
  });
}

template <class S>
int nv_bool(PyObject* self) {
  Py_ssize_t n = nv_len<S>(self);
  return n < 0 ? -1 : (n != 0);
}

template <class S>
int nv_contains(PyObject* self, PyObject* n) {
  return py::guarded_int([&] {
    PyObject* g = nv_of<S>(self)->base.graph;
    if (PyUnicode_CheckExact(n)) return with_shared_as<S>(g, [&](S& s) { return s.contains_node(n) ? 1 : 0; });
    ensure_hashable(n);
    NodeKeyBuffer buf;
    std::string_view key = node_key_to_string_inline(n, buf);
    return with_shared_as<S>(g, [&](S& s) { return s.has_key(key) ? 1 : 0; });
  });
}

// The live attribute dict of the node an exact int names when the node sits at the slot of its own
// value (the table's identity prefix): read from the slot, with no probe of the view's cache, whose
// entries lie wherever the first lookups put them. Empty when the node has no live dict yet or is
// found another way.
template <class S>
py::Ref live_dict_of_identity_int(const S& s, PyObject* n) {
  // A node table without an identity prefix (the multigraph ones) is found by key like any node.
  if constexpr (!requires { s.inner.node_table().identity_prefix(); }) {
    return {};
  } else {
  if (s.node_dicts.empty()) return {};
  int overflow = 0;
  const long long x = PyLong_AsLongLongAndOverflow(n, &overflow);
  if (overflow != 0 || x < 0) return {};
  // Without holes every slot of the identity prefix is live: the table's slot need not be read.
  const auto& table = s.inner.node_table();
  if (table.has_holes() || static_cast<std::uint64_t>(x) >= table.identity_prefix()) return {};
  return s.node_dicts.get(static_cast<std::size_t>(x));
  }
}

template <class S>
PyObject* nv_getitem(PyObject* self, PyObject* n) {
  return py::guarded_object([&] {
    NodeViewObject* v = nv_of<S>(self);
    const PyTypeObject* t = Py_TYPE(n);
    py::Ref slot_hit;
    std::uint64_t seq = with_shared_as<S>(v->base.graph, [&](S& s) {
      if (t == &PyLong_Type) slot_hit = live_dict_of_identity_int(s, n);
      return s.nodes_seq;
    });
    if (slot_hit) return slot_hit.release();
    if (seq != v->stamp) {
      PyDict_Clear(v->found);
      PyDict_Clear(v->missing);
      v->missing_count = 0;
      v->stamp = seq;
    }
    // The caches are dicts, keyed by Python equality: sound only for plain scalars, where equal
    // objects name one node. Tuples and other objects can be equal yet name two nodes ((0, 6) and
    // (0.0, 6)), so they are looked up by their key every time.
    const bool cached = t == &PyUnicode_Type || t == &PyLong_Type || t == &PyFloat_Type || t == &PyBool_Type;
    if (!cached && PyObject_Hash(n) == -1) py::throw_already_set();  // unhashable: the dict lookup's TypeError
    if (cached) {
      if (PyObject* hit = PyDict_GetItemWithError(v->found, n)) {
        if (!PyDict_Check(hit)) py::raise_type_error(py::cannot_convert(hit, "PyDict"));
        return Py_NewRef(hit);
      }
      if (PyErr_Occurred()) py::throw_already_set();
      int known_missing = PyDict_Contains(v->missing, n);
      if (known_missing < 0) py::throw_already_set();
      if (known_missing == 1) py::raise_key_error(n);
    }
    NodeKeyBuffer buf;
    std::string_view key = node_key_to_string_inline(n, buf);
    py::Ref display, attrs;
    // A node whose live dict exists is read under a shared borrow, as an int at its own slot is
    // above (so code run while the graph is borrowed can read it); only making the dict takes the
    // graph exclusively.
    bool absent = false;
    with_shared_as<S>(v->base.graph, [&](S& s) {
      const std::optional<std::uint64_t> slot = s.slot_of(key);
      if (!slot) {
        absent = true;
        return;
      }
      if (PyObject* hit = s.node_dicts.at(*slot)) {
        display = s.py_node_key(key);
        attrs = py::Ref::borrow(hit);
      }
    });
    if (!attrs && !absent)
      with_exclusive_as<S>(v->base.graph, [&](S& s) {
        if (!s.has_key(key)) return;
        display = s.py_node_key(key);
        attrs = s.materialize_node_py_attrs(key);
      });
    if (!attrs) {
      if (cached && v->missing_count < kMissingCap) {
        if (PyDict_SetItem(v->missing, n, Py_None) < 0) py::throw_already_set();
        ++v->missing_count;
      }
      py::raise_key_error(n);
    }
    if (cached && PyDict_SetItem(v->found, display.get(), attrs.get()) < 0) py::throw_already_set();
    return attrs.release();
  });
}

const py::Signature kGetSig("NodeView.get", {{"n", true}, {"default"}});
template <class S>
PyObject* nv_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kGetSig, args, nargs, kwnames, a);
    NodeKeyBuffer buf;
    std::string_view key = node_key_to_string_inline(a[0], buf);
    py::Ref d = with_exclusive_as<S>(nv_of<S>(self)->base.graph, [&](S& s) -> py::Ref {
      if (!s.has_key(key)) return {};
      return s.materialize_node_py_attrs(key);
    });
    if (!d) return Py_NewRef(a.has(1) ? a[1] : Py_None);
    return d.release();
  });
}

// The arguments of view(data=None, default=None), either absent as nullptr.
std::pair<PyObject*, PyObject*> call_args(PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"data", "default", nullptr};
  PyObject* data = nullptr;
  PyObject* deflt = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:__call__", const_cast<char**>(names), &data, &deflt))
    py::throw_already_set();
  return {data, deflt};
}

template <class S>
PyObject* nv_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    const auto [data, deflt] = call_args(args, kwargs);
    DataKind k = parse_view_data_arg(data);
    bool attr = k == DataKind::Attr;
    return new_node_view<S>(nv_of<S>(self)->base.graph, k, attr ? data : nullptr, attr ? deflt : nullptr).release();
  });
}

// data() never gives a plain view: a false `data` asks for the attribute dicts too.
const py::Signature kDataSig("NodeView.data", {{"data"}, {"default"}});
template <class S>
PyObject* nv_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kDataSig, args, nargs, kwnames, a);
    PyObject* data = a.has(0) ? a[0] : Py_None;
    bool attr = false;
    if (data != Py_None) {
      int truth = PyObject_IsTrue(data);
      if (truth < 0) py::throw_already_set();
      if (truth == 1 && PyUnicode_Check(data)) {
        if (PyUnicode_AsUTF8AndSize(data, nullptr) != nullptr)
          attr = true;
        else
          PyErr_Clear();
      }
    }
    return new_node_view<S>(nv_of<S>(self)->base.graph, attr ? DataKind::Attr : DataKind::AllData,
                            attr ? data : nullptr, attr && a.has(1) ? a[1] : nullptr)
        .release();
  });
}

template <class S>
PyObject* nv_keys(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(nv_of<S>(self)->base.graph, [](S& s) {
      std::vector<std::string_view> keys = s.inner.node_table().live_names();
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(keys.size())));
      for (std::size_t i = 0; i < keys.size(); ++i)
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), s.py_node_key(keys[i]).release());
      return out.release();
    });
  });
}

template <class S>
PyObject* nv_values(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    PyObject* g = nv_of<S>(self)->base.graph;
    std::vector<std::string> keys = with_shared_as<S>(g, [](S& s) {
      std::vector<std::string> out;
      for (std::string_view k : s.inner.node_table().live_names()) out.emplace_back(k);
      return out;
    });
    return with_exclusive_as<S>(g, [&](S& s) {
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(keys.size())));
      for (std::size_t i = 0; i < keys.size(); ++i)
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), s.materialize_node_py_attrs(keys[i]).release());
      return out.release();
    });
  });
}

// The items() view of the graph's {node: live attribute dict} mirror, rebuilt once per nodes_seq.
template <class S>
PyObject* nv_items(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_exclusive_as<S>(nv_of<S>(self)->base.graph, [](S& s) {
      std::uint64_t seq = s.nodes_seq;
      py::Ref d;
      {
        std::lock_guard<std::mutex> lk(s.node_data_mirror_lock);
        if (s.node_data_mirror && s.node_data_mirror->ref && s.node_data_mirror->stamp == seq)
          d = s.node_data_mirror->ref;
      }
      if (!d) {
        d = py::checked(PyDict_New());
        for (std::string_view k : s.inner.node_table().live_names()) {
          py::Ref attrs = s.materialize_node_py_attrs(k);
          if (PyDict_SetItem(d.get(), s.py_node_key(k).get(), attrs.get()) < 0) py::throw_already_set();
        }
        std::optional<StampedRef> old;
        {
          std::lock_guard<std::mutex> lk(s.node_data_mirror_lock);
          old.swap(s.node_data_mirror);
          s.node_data_mirror = StampedRef{seq, d};
        }
      }
      return py::checked(PyObject_CallMethod(d.get(), "items", nullptr)).release();
    });
  });
}

// ---- the data forms that are lists ----

template <class S>
inline constexpr bool kListDataForms = std::is_same_v<S, PyMultiDiGraph>;

// A node's attribute dict for a read that must not make one: its live dict, else a new dict of what
// the store holds for it (what its live dict would hold once made), which is kept nowhere. Empty
// when the node has neither: a node added without attributes that was never read.
template <class S>
py::Ref node_dict_unmade(S& s, std::string_view name) {
  if (py::Ref live = s.by_key(s.node_dicts, name)) return live;
  const qvx::runtime::AttrMap* stored = s.inner.node_attrs(name);
  if (stored == nullptr || stored->empty()) return {};
  try {
    return attr_map_to_py_dict(*stored, &s.attr_key_names);
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();
    qvx::internal_failure("stored node attrs must convert to Python");
  }
}

// [f(display object, name)] over the nodes in node order, under a shared borrow.
template <class S, class F>
py::Ref node_list(PyObject* graph, F&& f) {
  return with_shared_as<S>(graph, [&](S& s) {
    std::vector<std::string_view> names = s.inner.node_table().live_names();
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(names.size())));
    for (std::size_t i = 0; i < names.size(); ++i) {
      py::Ref node = s.py_node_key(names[i]);
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), f(s, node.get(), names[i]).release());
    }
    return out;
  });
}

// (node, its dict): the live dict, else what the store holds, else `deflt` when given, else a new
// empty dict.
template <class S>
py::Ref node_dict_pairs(PyObject* graph, PyObject* deflt) {
  return node_list<S>(graph, [&](S& s, PyObject* node, std::string_view name) {
    py::Ref d = node_dict_unmade(s, name);
    if (!d) d = deflt != nullptr ? py::Ref::borrow(deflt) : py::checked(PyDict_New());
    return node_items::pair_of(node, d.get());
  });
}

// view(data=False, default=None): the node objects; with a true `data`, the (node, dict) pairs.
template <class S>
PyObject* nv_call_list(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    const auto [data, deflt] = call_args(args, kwargs);
    const bool with_data = data != nullptr && py::arg_bool(data, "data");
    PyObject* g = nv_of<S>(self)->base.graph;
    if (!with_data)
      return node_list<S>(g, [](S&, PyObject* node, std::string_view) { return py::Ref::borrow(node); }).release();
    return node_dict_pairs<S>(g, deflt == Py_None ? nullptr : deflt).release();
  });
}

// data(data=None, default=None): with a str `data`, (node, the value under it, else `default`);
// with anything else, (node, its dict).
template <class S>
PyObject* nv_data_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kDataSig, args, nargs, kwnames, a);
    PyObject* g = nv_of<S>(self)->base.graph;
    if (!a.has(0) || !PyUnicode_Check(a[0])) return node_dict_pairs<S>(g, nullptr).release();
    PyObject* key = a[0];
    PyObject* deflt = a.has(1) ? a[1] : Py_None;
    return node_list<S>(g, [&](S& s, PyObject* node, std::string_view name) {
             py::Ref v = node_items::node_attr_value(s, name, key);
             return node_items::pair_of(node, v ? v.get() : deflt);
           })
        .release();
  });
}

// values(): each node's dict, made for none.
template <class S>
PyObject* nv_values_list(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return node_list<S>(nv_of<S>(self)->base.graph, [](S& s, PyObject*, std::string_view name) {
             py::Ref d = node_dict_unmade(s, name);
             return d ? d : py::checked(PyDict_New());
           })
        .release();
  });
}

// Canonical key texts between single quotes: "NodeView(('1', 'str:1:a'))".
template <class S>
PyObject* nv_repr(PyObject* self) {
  return py::guarded_object([&] {
    std::string t = with_shared_as<S>(nv_of<S>(self)->base.graph, [](S& s) {
      std::string out = "NodeView((";
      bool first = true;
      for (std::string_view k : s.inner.node_table().live_names()) {
        if (!first) out += ", ";
        first = false;
        out += '\'';
        out += k;
        out += '\'';
      }
      return out + "))";
    });
    return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()))).release();
  });
}

// The set operator slots; op is '-', '&', '|' or '^'.
template <class S, int Op>
PyObject* nv_set_op(PyObject* a, PyObject* b) {
  return view_set_op(ViewClasses<S>::node_view, a, b, Op);
}

template <class S>
struct NodeViewType {
  static inline PyMethodDef methods[] = {
      {"get", py::as_cfunction(&nv_get<S>), METH_FASTCALL | METH_KEYWORDS, "The node's attribute dict, else default."},
      {"data", py::as_cfunction(kListDataForms<S> ? &nv_data_list<S> : &nv_data<S>), METH_FASTCALL | METH_KEYWORDS,
       kListDataForms<S> ? "A list of (node, data) pairs." : "A view iterating (node, data) pairs."},
      {"keys", &nv_keys<S>, METH_NOARGS, "The nodes, in node order."},
      {"values", kListDataForms<S> ? &nv_values_list<S> : &nv_values<S>, METH_NOARGS,
       "The nodes' attribute dicts, in node order."},
      {"items", &nv_items<S>, METH_NOARGS, "The (node, attribute dict) pairs."},
      {nullptr, nullptr, 0, nullptr},
  };
  // The text form is NodeView's only; DiNodeView shows the interpreter's default one.
  static inline PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&nv_dealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(&nv_traverse)},
      {Py_tp_clear, reinterpret_cast<void*>(&nv_clear)},
      {Py_tp_methods, methods},
      {Py_tp_iter, reinterpret_cast<void*>(&nv_iter<S>)},
      {Py_tp_call, reinterpret_cast<void*>(kListDataForms<S> ? &nv_call_list<S> : &nv_call<S>)},
      {Py_mp_length, reinterpret_cast<void*>(&nv_len<S>)},
      {Py_sq_length, reinterpret_cast<void*>(&nv_len<S>)},
      {Py_nb_bool, reinterpret_cast<void*>(&nv_bool<S>)},
      {Py_mp_subscript, reinterpret_cast<void*>(&nv_getitem<S>)},
      {Py_sq_contains, reinterpret_cast<void*>(&nv_contains<S>)},
      {Py_nb_subtract, reinterpret_cast<void*>(&nv_set_op<S, '-'>)},
      {Py_nb_and, reinterpret_cast<void*>(&nv_set_op<S, '&'>)},
      {Py_nb_or, reinterpret_cast<void*>(&nv_set_op<S, '|'>)},
      {Py_nb_xor, reinterpret_cast<void*>(&nv_set_op<S, '^'>)},
      {std::is_same_v<S, PyGraph> ? Py_tp_repr : 0,
       std::is_same_v<S, PyGraph> ? reinterpret_cast<void*>(&nv_repr<S>) : nullptr},
      {0, nullptr},
  };
  static inline const py::ClassImpl impl{static_cast<int>(sizeof(NodeViewObject)), 0,
                                         Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
};

const bool g_registered = [] {
  py::register_class_impl(py::ClassId::MultiGraphNodeView, &NodeViewType<PyMultiGraph>::impl);
  py::register_class_impl(py::ClassId::MultiDiGraphNodeView, &NodeViewType<PyMultiDiGraph>::impl);
  py::register_class_impl(py::ClassId::DiNodeView, &NodeViewType<PyDiGraph>::impl);
  return py::register_class_impl(py::ClassId::NodeView, &NodeViewType<PyGraph>::impl);
}();

}  // namespace

py::Ref make_node_view(PyObject* graph) { return new_node_view<PyGraph>(graph, DataKind::NoData, nullptr, nullptr); }
py::Ref make_multigraph_node_view(PyObject* graph) {
  return new_node_view<PyMultiGraph>(graph, DataKind::NoData, nullptr, nullptr);
}
py::Ref make_multidigraph_node_view(PyObject* graph) {
  return new_node_view<PyMultiDiGraph>(graph, DataKind::NoData, nullptr, nullptr);
}
py::Ref make_di_node_view(PyObject* digraph) {
  return new_node_view<PyDiGraph>(digraph, DataKind::NoData, nullptr, nullptr);
}

}  // namespace qvx::python::views
