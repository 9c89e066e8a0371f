// AdjacencyView and DiAdjacencyView: G.adj of a Graph; D.adj, D.succ and D.pred of a DiGraph; one
// body for both. Mostly here so that the package's Python adjacency classes, which inherit from
// them, answer len() and truth from a native slot; also iteration, membership, rows and repr. A
// DiAdjacencyView serves successor or predecessor rows; the side plays no part in len, iteration
// and membership (both sides have one row per node). The collector may clear a view's graph
// reference, and the view then answers as cleared.

#include <string>

#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/view_classes.hpp"
#include "python/views/view_object.hpp"

namespace qvx::python::views {

const char* const kClearedView = "view's graph reference was cleared by the garbage collector";

namespace {

struct AdjacencyObject {
  ViewObject base;
  bool pred;
};

template <class S>
struct Adjacency;

template <>
struct Adjacency<PyGraph> {
  static constexpr py::ClassId id = py::ClassId::AdjacencyView;
  static constexpr const char* graph_class = "Graph";
  static PyObject* row(PyObject* graph, PyObject* n, bool) { return graph_getitem(graph, n); }
};

template <>
struct Adjacency<PyDiGraph> {
  static constexpr py::ClassId id = py::ClassId::DiAdjacencyView;
  static constexpr const char* graph_class = "DiGraph";
  static PyObject* row(PyObject* graph, PyObject* n, bool pred);
};

template <class S>
AdjacencyObject* av(PyObject* o) {
  return reinterpret_cast<AdjacencyObject*>(as_view(o, Adjacency<S>::id));
}

template <class S>
PyObject* live_graph(PyObject* self) {
  PyObject* g = av<S>(self)->base.graph;
  if (g == nullptr) py::raise(PyExc_RuntimeError, kClearedView);
  return g;
}

template <class S>
PyObject* av_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    static const char* names[] = {"graph", nullptr};
    PyObject* graph = nullptr;
    const std::string fmt = std::string("O:") + py::class_spec(Adjacency<S>::id).name;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, fmt.c_str(), const_cast<char**>(names), &graph))
      py::throw_already_set();
    if (!is_binding<S>(graph)) py::argument_error("graph", py::cannot_convert(graph, Adjacency<S>::graph_class));
    PyObject* o = cls->tp_alloc(cls, 0);
    if (o == nullptr) py::throw_already_set();
    reinterpret_cast<ViewObject*>(o)->graph = Py_NewRef(graph);
    return o;
  });
}

// The store's live node count, read directly (a private node override of len(G) plays no part).
template <class S>
Py_ssize_t av_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&]() -> Py_ssize_t {
    PyObject* g = av<S>(self)->base.graph;
    if (g == nullptr) return 0;
    return with_shared_as<S>(g, [](S& s) { return static_cast<Py_ssize_t>(s.inner.node_count()); });
  });
}

template <class S>
int av_bool(PyObject* self) {
  Py_ssize_t n = av_len<S>(self);
  return n < 0 ? -1 : (n != 0);
}

template <class S>
PyObject* av_getitem(PyObject* self, PyObject* n) {
  return py::guarded_object([&] {
    PyObject* r = Adjacency<S>::row(live_graph<S>(self), n, av<S>(self)->pred);
    if (r == nullptr) py::throw_already_set();
    return r;
  });
}

// A plain iterator over the nodes as they are now.
template <class S>
PyObject* av_iter(PyObject* self) {
  return py::guarded_object([&] {
    PyObject* g = live_graph<S>(self);
    py::Ref items =
        with_shared_as<S>(g, [](S& s) { return py::checked(PySequence_List(s.node_objects_tuple().get())); });
    return make_node_iterator(items.get(), nullptr, 0, 0).release();
  });
}

template <class S>
int av_contains(PyObject* self, PyObject* n) {
  return py::guarded_int([&] {
    PyObject* g = live_graph<S>(self);
    NodeKeyBuffer buf;
    std::string_view key = node_key_to_string_inline(n, buf);
    return with_shared_as<S>(g, [&](S& s) { return s.has_key(key) ? 1 : 0; });
  });
}

template <class S>
PyObject* av_repr(PyObject* self) {
  return py::guarded_object([&] {
    if (av<S>(self)->base.graph == nullptr)
      return py::checked(PyUnicode_FromString("AdjacencyView(<cleared>)")).release();
    Py_ssize_t n = av_len<S>(self);
    if (n < 0) py::throw_already_set();
    std::string t = "AdjacencyView(" + std::to_string(n) + " nodes)";
    return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()))).release();
  });
}

template <class S>
struct AdjacencyType {
  static inline PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(&av_new<S>)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&view_dealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(&view_traverse)},
      {Py_tp_clear, reinterpret_cast<void*>(&view_clear)},
      {Py_tp_iter, reinterpret_cast<void*>(&av_iter<S>)},
      {Py_tp_repr, reinterpret_cast<void*>(&av_repr<S>)},
      {Py_mp_length, reinterpret_cast<void*>(&av_len<S>)},
      {Py_sq_length, reinterpret_cast<void*>(&av_len<S>)},
      {Py_nb_bool, reinterpret_cast<void*>(&av_bool<S>)},
      {Py_mp_subscript, reinterpret_cast<void*>(&av_getitem<S>)},
      {Py_sq_contains, reinterpret_cast<void*>(&av_contains<S>)},
      {0, nullptr},
  };
  static inline const py::ClassImpl impl{static_cast<int>(sizeof(AdjacencyObject)), 0, Py_TPFLAGS_HAVE_GC, slots};
};

const bool g_registered = [] {
  py::register_class_impl(py::ClassId::DiAdjacencyView, &AdjacencyType<PyDiGraph>::impl);
  return py::register_class_impl(py::ClassId::AdjacencyView, &AdjacencyType<PyGraph>::impl);
}();

PyObject* Adjacency<PyDiGraph>::row(PyObject* graph, PyObject* n, bool pred) { return digraph_row(graph, n, pred); }

}  // namespace

py::Ref make_adjacency_view(PyObject* graph) { return new_view(py::ClassId::AdjacencyView, graph); }

py::Ref make_di_adjacency_view(PyObject* digraph, bool pred) {
  py::Ref v = new_view(py::ClassId::DiAdjacencyView, digraph);
  reinterpret_cast<AdjacencyObject*>(v.get())->pred = pred;
  return v;
}

}  // namespace qvx::python::views
