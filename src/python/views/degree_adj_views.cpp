// DegreeView (G.degree) and AdjacencyView (G.adj). A degree counts a self-loop twice; with a weight
// it is the sum of that attribute, 1 for edges without it. G.adj[n] is the AtlasView of n's row.

#include <string>

#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/view_object.hpp"
#include "runtime/error.hpp"

namespace qvx::python::views {

namespace {

// Degree of `key`; weighted when `weight` is set (an attribute name).
py::Ref degree_of(PyGraph& s, std::string_view key, PyObject* weight) {
  // Unweighted degrees come straight from the store, without reading any edge attributes.
  if (weight == nullptr) return py::checked(PyLong_FromUnsignedLongLong(s.inner.degree(key)));
  // Starting from the integer 0 gives a node without neighbours the degree 0, and lets the
  // attribute values decide the type of the sum.
  py::Ref total = py::checked(PyLong_FromLong(0));
  for (std::string_view v : s.inner.neighbor_names(key)) {
    py::Ref w = s.edge_attr_value(key, v, weight);
    // An empty Ref means the edge lacks the attribute and counts as 1: edges weighing 2 and 5 plus
    // one without the attribute give 8.
    py::Ref x = w ? w : py::checked(PyLong_FromLong(1));
    total = py::checked(PyNumber_Add(total.get(), x.get()));
    // The loop meets a self-loop once, as the node being its own neighbour, so its weight is added
    // a second time here. A self-loop of weight 3 and another edge of weight 2 give 3 + 3 + 2 = 8.
    if (v == key) total = py::checked(PyNumber_Add(total.get(), x.get()));
  }
  return total;
}

ViewObject* dv(PyObject* o) { return as_view(o, py::ClassId::DegreeView); }

// Null stands for an unweighted view, which is how degree_of reads it. The pointer is borrowed
// from the view, so the view must outlive its use.
PyObject* weight_of(ViewObject* v) { return v->kind == DataKind::Attr ? v->attr : nullptr; }

PyObject* dv_getitem(PyObject* self, PyObject* n) {
  return py::guarded_object([&] {
    ViewObject* v = dv(self);
    // The key text is made before the graph is borrowed, because making it may run the key
    // object's own Python code.
    std::string key = node_key_to_string(n);
    return with_shared(v->graph, [&](PyGraph& s) {
      // A missing node is reported as NodeNotFound, unlike a missing row in the adjacency view,
      // where graph_getitem raises KeyError.
      if (!s.has_key(key)) qvx::throw_error(qvx::ErrorKind::NodeNotFound, "Node " + py::repr_of(n) + " not in graph.");
      return degree_of(s, key, weight_of(v)).release();
    });
  });
}

// Builds every (node, degree) pair in one borrow of the graph. The sequence number and node count
// are read in that same borrow, so they describe exactly the node set the pairs were made from.
py::Ref degree_pairs(ViewObject* v, std::uint64_t& seq, std::uint64_t& len) {
  return with_shared(v->graph, [&](PyGraph& s) {
    seq = s.nodes_seq;
    len = s.inner.node_count();
    py::Ref out = py::checked(PyList_New(0));
    for (std::string_view key : s.inner.nodes()) {
      py::Ref node = s.py_node_key(key);
      py::Ref d = degree_of(s, key, weight_of(v));
      py::Ref pair = py::checked(PyTuple_Pack(2, node.get(), d.get()));
      if (PyList_Append(out.get(), pair.get()) < 0) py::throw_already_set();
    }
    return out;
  });
}

PyObject* dv_iter(PyObject* self) {
  return py::guarded_object([&] {
    ViewObject* v = dv(self);
    std::uint64_t seq = 0, len = 0;
    // All degrees are computed before the first one is handed out, so an edge or weight changed
    // during the iteration does not alter the pairs still to come. The iterator also gets the
    // graph, with the node count and sequence number that belong to these pairs.
    py::Ref items = degree_pairs(v, seq, len);
    return make_node_view_iterator(items.get(), v->graph, len, seq, false).release();
  });
}

Py_ssize_t dv_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&] {
    return with_shared(dv(self)->graph, [](PyGraph& s) { return static_cast<Py_ssize_t>(s.inner.node_count()); });
  });
}

int dv_contains(PyObject* self, PyObject* n) {
  return py::guarded_int(
      [&] { return with_shared(dv(self)->graph, [&](PyGraph& s) { return s.has_node_object(n) ? 1 : 0; }); });
}

// G.degree(nbunch=None, weight=None): a view for all nodes, the degree of a single node, or an
// iterator over the nbunch's (node, degree) pairs.
PyObject* dv_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&]() -> PyObject* {
    static const char* names[] = {"nbunch", "weight", nullptr};
    PyObject* nbunch = nullptr;
    PyObject* weight = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:__call__", const_cast<char**>(names), &nbunch, &weight))
      py::throw_already_set();
    ViewObject* v = dv(self);
    // An explicit None means the same as no weight. The weight comes from this call alone: calling
    // a weighted view without one gives unweighted degrees.
    if (weight == Py_None) weight = nullptr;
    if (weight != nullptr && !PyUnicode_Check(weight)) py::raise_type_error("weight must be a string attribute name");
    // The new view carries the requested weight, so it can be the result itself or answer the
    // single-node case below through dv_getitem.
    py::Ref view = new_view(py::ClassId::DegreeView, v->graph, weight ? DataKind::Attr : DataKind::NoData, weight);
    if (nbunch == nullptr || nbunch == Py_None) return view.release();
    // Being a node is tested before the argument is treated as an iterable, so a node that can
    // itself be iterated gives one degree. The string "ab" gives the degree of node "ab" if there
    // is one; otherwise it is walked as "a" and "b".
    bool single = with_shared(v->graph, [&](PyGraph& s) { return s.has_node_object(nbunch); });
    if (single) return dv_getitem(view.get(), nbunch);
    py::Ref out = py::checked(PyList_New(0));
    py::Ref it = py::checked(PyObject_GetIter(nbunch));
    // The caller's iterator may run Python code that uses this graph, so it is advanced outside
    // any borrow, and each item then takes a short borrow of its own.
    while (PyObject* raw_item = PyIter_Next(it.get())) {
      py::Ref item = py::Ref::steal(raw_item);
      std::string key = node_key_to_string(item.get());
      py::Ref pair = with_shared(v->graph, [&](PyGraph& s) -> py::Ref {
        // Items that are not nodes are skipped through an empty Ref, while a repeated node gives a
        // pair each time: [a, x, a] with x unknown gives two pairs for a.
        if (!s.has_key(key)) return {};
        py::Ref d = degree_of(s, key, weight);
        return py::checked(PyTuple_Pack(2, s.py_node_key(key).get(), d.get()));
      });
      if (pair && PyList_Append(out.get(), pair.get()) < 0) py::throw_already_set();
    }
    // The loop also ends when the iterator fails, and without this check the pairs gathered so far
    // would pass for a full result.
    if (PyErr_Occurred()) py::throw_already_set();
    // These pairs follow the nbunch and not the graph's node set, so the iterator gets no graph,
    // count or sequence number.
    return make_node_view_iterator(out.get(), nullptr, 0, 0, false).release();
  });
}

PyType_Slot g_dv_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&view_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&view_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&view_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(&dv_iter)},
    {Py_tp_call, reinterpret_cast<void*>(&dv_call)},
    {Py_mp_length, reinterpret_cast<void*>(&dv_len)},
    {Py_sq_length, reinterpret_cast<void*>(&dv_len)},
    {Py_mp_subscript, reinterpret_cast<void*>(&dv_getitem)},
    {Py_sq_contains, reinterpret_cast<void*>(&dv_contains)},
    {0, nullptr},
};

// Python code cannot construct this type directly; instances come from new_view, through
// make_degree_view or a call on an existing view. The garbage collection flag requires the
// traverse slot above.
const py::ClassImpl g_dv_impl{static_cast<int>(sizeof(ViewObject)), 0,
                              Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, g_dv_slots};

// ---- AdjacencyView ----

ViewObject* av(PyObject* o) { return as_view(o, py::ClassId::AdjacencyView); }

PyObject* av_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    static const char* names[] = {"graph", nullptr};
    PyObject* graph = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:AdjacencyView", const_cast<char**>(names), &graph))
      py::throw_already_set();
    (void)as_graph(graph);
    // tp_alloc returns zeroed memory, so the fields of the view not set here start as zero or
    // null.
    PyObject* o = cls->tp_alloc(cls, 0);
    if (o == nullptr) py::throw_already_set();
    // The view owns a reference to its graph, so the graph stays alive at least until the view is
    // cleared or deallocated.
    reinterpret_cast<ViewObject*>(o)->graph = Py_NewRef(graph);
    return o;
  });
}

Py_ssize_t av_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&] {
    return with_shared(av(self)->graph, [](PyGraph& s) { return static_cast<Py_ssize_t>(s.inner.node_count()); });
  });
}

// Each lookup makes a new AtlasView that holds the node's key text; the row itself is not resolved
// until a later use needs it.
PyObject* av_getitem(PyObject* self, PyObject* n) { return graph_getitem(av(self)->graph, n); }

PyObject* av_iter(PyObject* self) {
  return py::guarded_object([&] {
    py::Ref mirror = with_shared(av(self)->graph, [](PyGraph& s) { return s.node_key_mirror_dict(); });
    // The dict iterator holds its own reference to the dict, so the local one may go when this
    // returns. Nodes are read from the dict as iteration proceeds, with no list built first as in
    // dv_iter.
    return py::checked(PyObject_GetIter(mirror.get())).release();
  });
}

int av_contains(PyObject* self, PyObject* n) {
  return py::guarded_int(
      [&] { return with_shared(av(self)->graph, [&](PyGraph& s) { return s.has_node_object(n) ? 1 : 0; }); });
}

PyType_Slot g_av_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&av_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&view_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&view_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&view_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(&av_iter)},
    {Py_mp_length, reinterpret_cast<void*>(&av_len)},
    {Py_sq_length, reinterpret_cast<void*>(&av_len)},
    {Py_mp_subscript, reinterpret_cast<void*>(&av_getitem)},
    {Py_sq_contains, reinterpret_cast<void*>(&av_contains)},
    {0, nullptr},
};

// Unlike DegreeView, this type can be constructed from Python, with av_new taking the graph as its
// one argument.
const py::ClassImpl g_av_impl{static_cast<int>(sizeof(ViewObject)), 0, Py_TPFLAGS_HAVE_GC, g_av_slots};

// The initializer runs when the module's static objects are set up, which registers both types
// without an explicit call; the lambda lets a single constant cover both registrations.
const bool g_registered = [] {
  py::register_class_impl(py::ClassId::DegreeView, &g_dv_impl);
  return py::register_class_impl(py::ClassId::AdjacencyView, &g_av_impl);
}();

}  // namespace

py::Ref make_degree_view(PyObject* graph) { return new_view(py::ClassId::DegreeView, graph); }
py::Ref make_adjacency_view(PyObject* graph) { return new_view(py::ClassId::AdjacencyView, graph); }

}  // namespace qvx::python::views
