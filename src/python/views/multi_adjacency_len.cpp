// MultiAdjacencyLenView and MultiDiAdjacencyLenView: len() and truth of G.adj of the multigraph
// classes, for the package's Python adjacency view class that derives from them. The count is the
// store's live node count, so it agrees with what iterating the adjacency yields even where a
// private node override shadows len(G).

#include <Python.h>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/types.hpp"
#include "python/views/view_object.hpp"

namespace qvx::python::views {

namespace {

// The shared view layout; only `graph` is used, empty after a collector clear.
using LenViewObject = ViewObject;

template <class S>
struct AdjacencyLenClass;
template <>
struct AdjacencyLenClass<PyMultiGraph> {
  static constexpr py::ClassId id = py::ClassId::MultiAdjacencyLenView;
};
template <>
struct AdjacencyLenClass<PyMultiDiGraph> {
  static constexpr py::ClassId id = py::ClassId::MultiDiAdjacencyLenView;
};

template <class S>
PyObject* len_view_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) {
  return py::guarded_object([&] {
    PyObject* graph = nullptr;
    static const char* names[] = {"graph", nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char**>(names), &graph)) py::throw_already_set();
    if (!is_binding<S>(graph)) py::argument_error("graph", py::cannot_convert(graph, BindingClass<S>::name));
    PyObject* o = cls->tp_alloc(cls, 0);
    if (o == nullptr) py::throw_already_set();
    reinterpret_cast<LenViewObject*>(o)->graph = Py_NewRef(graph);
    return o;
  });
}

template <class S>
Py_ssize_t len_view_len(PyObject* self) {
  return py::guarded<Py_ssize_t>(-1, [&] {
    if (!PyObject_TypeCheck(self, py::type_object(AdjacencyLenClass<S>::id)))
      py::raise_type_error(py::cannot_convert(self, py::class_spec(AdjacencyLenClass<S>::id).name));
    PyObject* g = reinterpret_cast<LenViewObject*>(self)->graph;
    if (g == nullptr) return Py_ssize_t{0};
    return with_shared_as<S>(g, [](S& s) { return static_cast<Py_ssize_t>(s.inner.node_count()); });
  });
}

template <class S>
int len_view_bool(PyObject* self) {
  const Py_ssize_t n = len_view_len<S>(self);
  return n < 0 ? -1 : (n != 0);
}

template <class S>
struct LenViewType {
  static void* fn(auto f) { return reinterpret_cast<void*>(f); }
  static inline PyType_Slot slots[] = {
      {Py_tp_new, fn(&len_view_new<S>)},
      {Py_tp_dealloc, fn(&view_dealloc)},
      {Py_tp_traverse, fn(&view_traverse)},
      {Py_tp_clear, fn(&view_clear)},
      {Py_mp_length, fn(&len_view_len<S>)},
      {Py_sq_length, fn(&len_view_len<S>)},
      {Py_nb_bool, fn(&len_view_bool<S>)},
      {0, nullptr},
  };
  static inline const py::ClassImpl impl{static_cast<int>(sizeof(LenViewObject)), 0,
                                         Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_BASETYPE, slots};
};

const bool g_registered = [] {
  py::register_class_impl(py::ClassId::MultiDiAdjacencyLenView, &LenViewType<PyMultiDiGraph>::impl);
  return py::register_class_impl(py::ClassId::MultiAdjacencyLenView, &LenViewType<PyMultiGraph>::impl);
}();

}  // namespace

}  // namespace qvx::python::views
