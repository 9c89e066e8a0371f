// AdjacencyView: G.adj. Mostly here so that the package's Python adjacency class, which inherits
// from it, answers len() and truth from a native slot; also iteration, membership, rows and repr.
// The graph keeps its one view and the view its graph; the collector breaks that cycle by clearing
// the view, which then answers as cleared.

#include <string>

#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/views/graph_views.hpp"
#include "python/views/view_object.hpp"

namespace qvx::python::views {

namespace {

constexpr py::ClassId kId = py::ClassId::AdjacencyView;
constexpr const char* kCleared = "view's graph reference was cleared by the garbage collector";

ViewObject* av(PyObject* o) { return as_view(o, kId); }

PyObject* live_graph(PyObject* self) {
  PyObject* g = av(self)->graph;
  if (g == nullptr) py::raise(PyExc_RuntimeError, kCleared);
  return g;
}

PyObject* av_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    static const char* names[] = {"graph", nullptr};
    PyObject* graph = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:AdjacencyView", const_cast<char**>(names), &graph))
      py::throw_already_set();
    if (!is_graph(graph)) py::argument_error("graph", py::cannot_convert(graph, "Graph"));
    PyObject* o = cls->tp_alloc(cls, 0);
    if (o == nullptr) py::throw_already_set();
    reinterpret_cast<ViewObject*>(o)->graph = Py_NewRef(graph);
    return o;
  });
}

Py_ssize_t av_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&]() -> Py_ssize_t {
    PyObject* g = av(self)->graph;
    if (g == nullptr) return 0;
    return with_shared(g, [](PyGraph& s) { return static_cast<Py_ssize_t>(s.inner.node_count()); });
  });
}

int av_bool(PyObject* self) {
  Py_ssize_t n = av_len(self);
  return n < 0 ? -1 : (n != 0);
}

PyObject* av_getitem(PyObject* self, PyObject* n) {
  return py::guarded_object([&] {
    PyObject* r = graph_getitem(live_graph(self), n);
    if (r == nullptr) py::throw_already_set();
    return r;
  });
}

PyObject* av_iter(PyObject* self) {
  return py::guarded_object([&] {
    PyObject* g = live_graph(self);
    py::Ref items = with_shared(g, [](PyGraph& s) {
      py::Ref out = py::checked(PyList_New(0));
      for (std::string_view key : s.inner.nodes())
        if (PyList_Append(out.get(), s.py_node_key(key).get()) < 0) py::throw_already_set();
      return out;
    });
    return make_node_iterator(items.get(), nullptr, 0, 0).release();
  });
}

int av_contains(PyObject* self, PyObject* n) {
  return py::guarded_int([&] {
    PyObject* g = live_graph(self);
    NodeKeyBuffer buf;
    std::string_view key = node_key_to_string_inline(n, buf);
    return with_shared(g, [&](PyGraph& s) { return s.has_key(key) ? 1 : 0; });
  });
}

PyObject* av_repr(PyObject* self) {
  return py::guarded_object([&] {
    if (av(self)->graph == nullptr) return py::checked(PyUnicode_FromString("AdjacencyView(<cleared>)")).release();
    Py_ssize_t n = av_len(self);
    if (n < 0) py::throw_already_set();
    std::string t = "AdjacencyView(" + std::to_string(n) + " nodes)";
    return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size()))).release();
  });
}

PyType_Slot g_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&av_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&view_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&view_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&view_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(&av_iter)},
    {Py_tp_repr, reinterpret_cast<void*>(&av_repr)},
    {Py_mp_length, reinterpret_cast<void*>(&av_len)},
    {Py_sq_length, reinterpret_cast<void*>(&av_len)},
    {Py_nb_bool, reinterpret_cast<void*>(&av_bool)},
    {Py_mp_subscript, reinterpret_cast<void*>(&av_getitem)},
    {Py_sq_contains, reinterpret_cast<void*>(&av_contains)},
    {0, nullptr},
};

const py::ClassImpl g_impl{static_cast<int>(sizeof(ViewObject)), 0, Py_TPFLAGS_HAVE_GC, g_slots};
const bool g_registered = [] { return py::register_class_impl(kId, &g_impl); }();

}  // namespace

py::Ref make_adjacency_view(PyObject* graph) { return new_view(kId, graph); }

}  // namespace qvx::python::views
